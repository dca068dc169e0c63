// The screen model: control codes, deferred wrap, scrolling, clearing, colours.
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/fakes.h"
#include "errors/raised_error.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

// Each test starts from a freshly cleared console of the default size, 80 x 25: rows 1 to 24 are
// text, row 25 is the status row. No display or output is attached, so these tests look at nothing
// but the model. Write sends its text through WriteChar one code at a time, so control codes,
// wraps and scrolls happen as they would in real output.
class TextScreenTest : public ::testing::Test {
 protected:
  Console console;
  void SetUp() override { ClearScreen(console); }
  void Write(const std::string& text) {
    for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
  }
  std::string Row(int row) const { return testkit::RowText(console.screen, row); }
  TextScreen& screen() { return console.screen; }
};

// Eighty characters from column 1 leave the cursor at column 81, one past the edge, and the text
// stays where it is. The wrap is carried out by the next printable character: "y" scrolls the full
// row up to 23, lands in (24, 1) and leaves the cursor at column 2.
TEST_F(TextScreenTest, FullRowLeavesWrapPendingWithoutScrolling) {
  SetCursor(console, 24, 1);
  Write(std::string(80, 'x'));
  EXPECT_EQ(screen().cursor_row, 24);
  EXPECT_EQ(screen().cursor_column, 81);
  EXPECT_EQ(screen().scroll_count, 0u);
  Write("y");
  EXPECT_EQ(screen().scroll_count, 1u);
  EXPECT_EQ(Row(23), std::string(80, 'x'));
  EXPECT_EQ(Row(24), "y");
  EXPECT_EQ(screen().cursor_column, 2);
}

// A line end uses up the pending wrap instead of adding to it: from (5, 81) the cursor goes to row
// 6, not 7. Without this, each line of exactly 80 characters would be followed by an empty one.
// Both 13 and 10 must behave so.
TEST_F(TextScreenTest, LineEndWhileWrapPendingMovesOneRow) {
  for (std::uint8_t end : {std::uint8_t{13}, std::uint8_t{10}}) {
    SetCursor(console, 5, 1);
    Write(std::string(80, 'x'));
    WriteChar(console, end);
    EXPECT_EQ(screen().cursor_row, 6);
    EXPECT_EQ(screen().cursor_column, 1);
  }
}

TEST_F(TextScreenTest, ScrollKeepsStatusRowAndBlanksInCurrentAttribute) {
  // The mark is put straight into the model, so neither the cursor nor the current colour takes
  // part.
  console.screen.Cell(25, 1).code = 'S';
  SetColor(console, Given(14));
  SetCursor(console, 1, 1);
  Write("top");
  SetCursor(console, 24, 1);
  WriteChar(console, 13);
  EXPECT_EQ(Row(25), "S");
  EXPECT_EQ(Row(1), "");
  // The row that the scroll brings in is blanked in the current attribute, 14. Row 23 is the
  // former row 24, blanked by the clear in SetUp, and moves up with its old attribute 7.
  EXPECT_EQ(screen().Cell(24, 1).attribute, 14);
  EXPECT_EQ(screen().Cell(23, 1).attribute, 7);
}

// Stops lie at columns 1, 9, 17 and so on. From 75 the next one is 81, which is also the pending
// wrap position, so the cursor stays on row 2.
TEST_F(TextScreenTest, TabStops) {
  WriteChar(console, 9);
  EXPECT_EQ(screen().cursor_column, 9);
  SetCursor(console, 2, 75);
  WriteChar(console, 9);
  EXPECT_EQ(screen().cursor_column, 81);
  EXPECT_EQ(screen().cursor_row, 2);
}

// Code 8 does not step back: it is stored as a character in (1, 2), after the "a", and moves the
// cursor on to column 3.
TEST_F(TextScreenTest, CodeEightIsAGlyph) {
  Write("a");
  WriteChar(console, 8);
  EXPECT_EQ(screen().Cell(1, 2).code, 8);
  EXPECT_EQ(screen().cursor_column, 3);
}

// Column 81 is a legal cursor position even on the status row, and a clear has to drop the wrap
// pending there as well as go home.
TEST_F(TextScreenTest, ClearScreenFromWrapPendingOnLastRow) {
  SetCursor(console, 25, 81);
  ClearScreen(console);
  EXPECT_EQ(screen().cursor_row, 1);
  EXPECT_EQ(screen().cursor_column, 1);
}

TEST_F(TextScreenTest, BadColourRaisesIllegalFunctionCallAndKeepsColour) {
  // 12 differs from the default 7, so a failed call that reset the colour would be noticed as well
  // as one that changed it.
  SetColor(console, Given(12));
  // The legal range is 0 to 31. 32 and -1 lie just outside it; 256 would turn into a legal 0 if
  // the value were cut to a byte before the check.
  for (int bad : {32, -1, 256}) {
    EXPECT_EQ(testkit::RaisedError([&] { SetColor(console, Given(bad)); }), kIllegalFunctionCall)
        << bad;
    EXPECT_EQ(screen().foreground, 12);
    EXPECT_EQ(screen().attribute, 12);
  }
  // A call that gives no colour at all is an error too.
  EXPECT_THROW(SetColor(console, {}), RunTimeError);
}

// Foregrounds 16 to 31 are the colours 0 to 15 blinking: 30 is 16 + 14, so the low four bits hold
// 14 and the 16 turns into bit 7, giving 142.
TEST_F(TextScreenTest, BlinkingForegroundSetsBit7) {
  SetColor(console, Given(30));
  EXPECT_EQ(screen().attribute, 128 + 14);
}

}  // namespace
}  // namespace veldanor

// ---- Tables: control codes at the edges, degenerate and large sizes -------

namespace veldanor {
namespace {

using testkit::CountingDisplay;
using testkit::SetTerminalSize;
using testkit::StringStream;

// One step of the cursor: it is placed at (row, column), one code is written, and the new position
// and the number of scrolls are compared. Columns may be 81, which stands for a pending wrap.
struct MoveCase {
  const char* name;
  int row, column;  // before
  std::uint8_t code;
  int want_row, want_column;
  std::uint64_t want_scrolls;
};

// In the names W is the width, 80; text_top is row 1, text_bottom row 24 and the status row 25. A
// tab at W+1 shows the order of steps: from (3, 81) the wrap is done first, to (4, 1), and then
// the tab runs to column 9. On row 24 the same wrap costs a scroll and the cursor stays on row 24.
TEST(TextScreenTable, ControlCodesAtTheEdges) {
  const MoveCase cases[] = {
      {"right mid", 5, 10, 28, 5, 11, 0},
      {"right at W goes to next row", 5, 80, 28, 6, 1, 0},
      {"right at W+1 goes to next row", 5, 81, 28, 6, 1, 0},
      {"right at W on text_bottom stays", 24, 80, 28, 24, 80, 0},
      {"right on status row moves within the row", 25, 10, 28, 25, 11, 0},
      {"right at W on status row stays", 25, 80, 28, 25, 80, 0},
      {"left mid", 5, 10, 29, 5, 9, 0},
      {"left at 1 goes to W of previous row", 5, 1, 29, 4, 80, 0},
      {"left at 1 on text_top stays", 1, 1, 29, 1, 1, 0},
      {"left at 1 on status row stays", 25, 1, 29, 25, 1, 0},
      {"left at W+1", 5, 81, 29, 5, 80, 0},
      {"up", 5, 7, 30, 4, 7, 0},
      {"up on text_top", 1, 7, 30, 1, 7, 0},
      {"up on status row", 25, 7, 30, 25, 7, 0},
      {"up keeps W+1", 5, 81, 30, 4, 81, 0},
      {"down", 5, 7, 31, 6, 7, 0},
      {"down on text_bottom does not scroll", 24, 7, 31, 24, 7, 0},
      {"down on status row", 25, 7, 31, 25, 7, 0},
      {"home", 20, 30, 11, 1, 1, 0},
      {"home from status row", 25, 81, 11, 1, 1, 0},
      {"CR", 5, 30, 13, 6, 1, 0},
      {"LF", 5, 30, 10, 6, 1, 0},
      {"CR on text_bottom scrolls", 24, 30, 13, 24, 1, 1},
      {"CR on status row scrolls, cursor to text_bottom", 25, 30, 13, 24, 1, 1},
      {"bell does not move", 5, 81, 7, 5, 81, 0},
      {"printable at W+1 on text_bottom scrolls", 24, 81, 'x', 24, 2, 1},
      {"printable at W+1 on status row scrolls into text_bottom", 25, 81, 'x', 24, 2, 1},
      {"code 0 is printable", 3, 3, 0, 3, 4, 0},
      {"code 8 is printable", 3, 3, 8, 3, 4, 0},
      {"code 27 is printable", 3, 3, 27, 3, 4, 0},
      {"code 255 is printable", 3, 80, 255, 3, 81, 0},
      {"tab from 1", 3, 1, 9, 3, 9, 0},
      {"tab from 8", 3, 8, 9, 3, 9, 0},
      {"tab from 9 writes 8", 3, 9, 9, 3, 17, 0},
      {"tab from 75", 3, 75, 9, 3, 81, 0},
      {"tab from 80", 3, 80, 9, 3, 81, 0},
      {"tab at W+1 wraps first", 3, 81, 9, 4, 9, 0},
      {"tab at W+1 on text_bottom scrolls", 24, 81, 9, 24, 9, 1},
      {"right at W+1 on text_bottom stays", 24, 81, 28, 24, 81, 0},
      {"right at W+1 on status row stays", 25, 81, 28, 25, 81, 0},
      {"left at W+1 on text_top", 1, 81, 29, 1, 80, 0},
      {"left at 1 on text_bottom", 24, 1, 29, 23, 80, 0},
      {"down keeps W+1", 5, 81, 31, 6, 81, 0},
      {"printable at W+1 on text_top", 1, 81, 'x', 2, 2, 0},
  };
  for (const MoveCase& c : cases) {
    // A new console for each case makes scroll_count start from zero, so want_scrolls is the count
    // for that one code.
    Console console;
    ClearScreen(console);
    SetCursor(console, c.row, c.column);
    WriteChar(console, c.code);
    EXPECT_EQ(console.screen.cursor_row, c.want_row) << c.name;
    EXPECT_EQ(console.screen.cursor_column, c.want_column) << c.name;
    EXPECT_EQ(console.screen.scroll_count, c.want_scrolls) << c.name;
  }
}

// Every control function but tab and form feed only moves the cursor (or
// scrolls): no cell changes, however the cursor stood.
TEST(TextScreenTable, ControlFunctionsWriteNoCell) {
  struct Case {
    int row, column;
  } const places[] = {{1, 1}, {5, 40}, {5, 80}, {5, 81}, {12, 1}, {23, 81}, {25, 1}, {25, 81}};
  // Tab (9) and form feed (12) are left out because they do write cells.
  for (std::uint8_t code : {7, 10, 11, 13, 28, 29, 30, 31}) {
    for (const Case& place : places) {
      Console console;
      ClearScreen(console);
      for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
          // The letters run from A to Z and differ between neighbours, so a stray blank, or a row
          // or column moved by one, shows up. The attribute changes from row to row for the same
          // reason.
          console.screen.Cell(row, column) =
              ScreenCell{static_cast<std::uint8_t>('A' + (row + column) % 26),
                         static_cast<std::uint8_t>(row % 16)};
        }
      }
      const std::vector<ScreenCell> before = console.screen.cells;
      SetCursor(console, place.row, place.column);
      WriteChar(console, code);
      // A line end from the status row scrolls, which moves whole rows and changes cells rightly.
      // Those combinations are not compared.
      if (console.screen.scroll_count == 0) {
        EXPECT_EQ(console.screen.cells, before)
            << "code " << int{code} << " at " << place.row << "," << place.column;
      }
    }
  }
}

TEST(TextScreenTable, ClearScreenBlanksEveryRowFromAnyCursor) {
  struct Case {
    int row, column;
  } const places[] = {{10, 81}, {24, 81}, {25, 1}, {25, 81}, {1, 1}};
  for (const Case& place : places) {
    Console console;
    ClearScreen(console);
    // The status row is filled too, since a clear without a mode must blank it along with the text
    // rows. The old attribute 0x1E differs from the colour 9 set next, so a cell that kept its
    // attribute is found as well.
    for (ScreenCell& cell : console.screen.cells) cell = ScreenCell{'#', 0x1E};
    SetColor(console, Given(9));
    SetCursor(console, place.row, place.column);
    ClearScreen(console);
    EXPECT_EQ(console.screen.cursor_row, 1) << place.row << "," << place.column;
    EXPECT_EQ(console.screen.cursor_column, 1) << place.row << "," << place.column;
    EXPECT_EQ(console.screen.scroll_count, 0u);
    // ASSERT stops at the first wrong cell, where EXPECT could report all 2000.
    for (const ScreenCell& cell : console.screen.cells) ASSERT_EQ(cell, (ScreenCell{' ', 9}));
    WriteChar(console, 'a');  // later output keeps the colour
    EXPECT_EQ(console.screen.Cell(1, 1), (ScreenCell{'a', 9}));
  }
}

// After the "x" the cursor is at column 2, so the tab writes seven spaces, in columns 2 to 8, in
// colour 12. Column 9 is where the cursor comes to rest and keeps its attribute 7, as does the "x"
// written before the colour change.
TEST(TextScreenTable, TabWritesSpacesInTheCurrentAttribute) {
  Console console;
  ClearScreen(console);
  WriteChar(console, 'x');
  SetColor(console, Given(12));
  WriteChar(console, 9);
  EXPECT_EQ(console.screen.Cell(1, 1).attribute, 7);
  for (int column = 2; column <= 8; ++column) {
    EXPECT_EQ(console.screen.Cell(1, column), (ScreenCell{' ', 12})) << column;
  }
  EXPECT_EQ(console.screen.Cell(1, 9).attribute, 7);
}

// Form feed takes the status row with it, the mark S included, and blanks in the current
// attribute, just as ClearScreen does when no mode is given.
TEST(TextScreenTable, FormFeedClearsLikeClearScreen) {
  Console console;
  ClearScreen(console);
  console.screen.Cell(25, 3).code = 'S';
  SetColor(console, Given(9));
  SetCursor(console, 10, 10);
  WriteChar(console, 12);
  EXPECT_EQ(console.screen.cursor_row, 1);
  EXPECT_EQ(console.screen.cursor_column, 1);
  for (const ScreenCell& cell : console.screen.cells) ASSERT_EQ(cell, (ScreenCell{' ', 9}));
}

// Of the accepted modes -1 to 2, mode 2 alone spares the status row: the mark S and its attribute
// 7 survive there, while the other modes leave a blank in 14. The text row above is blanked in all
// four, and the cursor goes home even from (25, 81).
TEST(TextScreenTable, ClearModes) {
  for (int mode : {-1, 0, 1, 2}) {
    Console console;
    ClearScreen(console);
    // The colour is changed after the first clear, so attribute 14 tells a cell blanked by the
    // second clear from one left alone.
    SetColor(console, Given(14));
    console.screen.Cell(25, 1).code = 'S';
    console.screen.Cell(24, 80).code = 'T';
    SetCursor(console, 25, 81);
    ClearScreen(console, mode);
    EXPECT_EQ(console.screen.Cell(25, 1).code, mode == 2 ? 'S' : ' ') << mode;
    EXPECT_EQ(console.screen.Cell(25, 1).attribute, mode == 2 ? 7 : 14) << mode;
    EXPECT_EQ(console.screen.Cell(24, 80), (ScreenCell{' ', 14})) << mode;
    EXPECT_EQ(console.screen.cursor_row, 1);
    EXPECT_EQ(console.screen.cursor_column, 1);
  }
  // A bad mode must be refused before anything is touched: the "x" stays and the cursor remains
  // behind it. 256 would pass for mode 0 if it were cut to a byte.
  for (int mode : {-2, 3, 256}) {
    Console console;
    ClearScreen(console);
    WriteChar(console, 'x');
    EXPECT_THROW(ClearScreen(console, mode), RunTimeError) << mode;
    EXPECT_EQ(console.screen.Cell(1, 1).code, 'x') << mode;
    EXPECT_EQ(console.screen.cursor_column, 2) << mode;
  }
}

TEST(TextScreenTable, SetColorArguments) {
  // An empty argument means "not given" and keeps the current value. The attribute is background ×
  // 16 + foreground, plus 128 for blinking: 14 on 1 gives 30, and background 15 is reduced to 7,
  // giving 119. The border is range-checked but does not enter the attribute.
  struct Case {
    ColorArgument fg, bg, border;
    bool ok = false;
    int want_attribute = 0;
  } const cases[] = {
      {Given(0), {}, {}, true, 0},
      {Given(15), {}, {}, true, 15},
      {Given(16), {}, {}, true, 128},
      {Given(31), {}, {}, true, 128 + 15},
      {Given(14), Given(1), {}, true, 16 + 14},
      {Given(7), Given(15), {}, true, 7 * 16 + 7},  // background 8-15: low 3 bits
      {{}, Given(4), {}, true, 4 * 16 + 7},         // foreground kept
      {Given(7), {}, Given(15), true, 7},
      {{}, {}, Given(3), true, 7},  // border alone: accepted, no visible effect
      {Given(32), {}, {}, false, 7},
      {Given(-1), {}, {}, false, 7},
      {Given(7), Given(16), {}, false, 7},
      {Given(7), Given(-1), {}, false, 7},
      {Given(7), {}, Given(16), false, 7},
      {{}, {}, {}, false, 7},
  };
  for (const Case& c : cases) {
    // The rows that keep a value, and the refused ones, count on the defaults of a new console:
    // foreground 7 and background 0.
    Console console;
    ClearScreen(console);
    if (c.ok) {
      SetColor(console, c.fg, c.bg, c.border);
    } else {
      EXPECT_THROW(SetColor(console, c.fg, c.bg, c.border), RunTimeError);
      EXPECT_EQ(console.screen.foreground, 7);
      EXPECT_EQ(console.screen.background, 0);
    }
    // Checked for refused calls too, where want_attribute is the untouched 7.
    EXPECT_EQ(console.screen.attribute, c.want_attribute) << c.fg.value << " " << c.bg.value;
  }
}

// Writes a text through WriteChar and returns the rows of the model as text.
std::vector<std::string> Rows(const Console& console) {
  // Rows come at full width with their trailing spaces, and the status row is among them. Expected
  // texts must therefore be padded: "ab" on a ten-column screen is "ab" and eight spaces.
  std::vector<std::string> rows;
  for (int row = 1; row <= console.screen.height; ++row) {
    std::string text;
    for (int column = 1; column <= console.screen.width; ++column) {
      text += static_cast<char>(console.screen.Cell(row, column).code);
    }
    rows.push_back(text);
  }
  return rows;
}

void Write(Console& console, std::string_view text) {
  for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
}

// Small and narrow screens: text written from a start position, then the
// rows, the cursor and the scrolls. One row has no status row; from two rows
// on the last one is the status row (marked S), which never scrolls. After each
// case every control code, and a position far off the screen, leave the
// cursor on it (at most one column past the last, where a wrap is pending).
TEST(TextScreenSizes, SmallScreensWriteWrapAndScrollWithinThemselves) {
  // Two cases traced: on 1 x 5 the text area is rows 1 to 4, so "a" to "d" fill it, "e" and "f"
  // scroll once each, and c, d, e, f remain above S. On 3 x 2 "xyz" overwrites the status row,
  // then "w" wraps: the one text row scrolls, "w" lands on row 1, and the status row keeps "xyz".
  struct Case {
    const char* what;
    int width, height;
    int start_row;  // 0: where the cleared screen leaves the cursor
    std::string_view text;
    std::vector<std::string> rows;  // empty: the rows are not checked
    int cursor_row, cursor_column;
    unsigned scrolls;
  } const cases[] = {
      {"1 x 1: a character leaves the wrap pending", 1, 1, 0, "a", {"a"}, 1, 2, 0},
      {"1 x 1: the next one scrolls the only row away", 1, 1, 0, "ab", {"b"}, 1, 2, 1},
      {"one column, above the status row", 1, 5, 0, "abcdef", {"c", "d", "e", "f", "S"}, 4, 2, 2},
      {"one column: one space of a tab fills the row", 1, 5, 2, "\t", {}, 2, 2, 0},
      {"one column: right at the last column is the next row", 1, 5, 2, "\t\x1c", {}, 3, 1, 0},
      {"one column: left at column 1 is the previous row", 1, 5, 3, "\x1d", {}, 2, 1, 0},
      {"one row: filled, the wrap pending", 10, 1, 0, "0123456789", {"0123456789"}, 1, 11, 0},
      {"one row: the wrap scrolls it", 10, 1, 0, "0123456789ab", {"ab        "}, 1, 3, 1},
      {"one row: a line end scrolls it", 10, 1, 0, "0123456789ab\r", {"          "}, 1, 1, 2},
      {"two rows: a wrap on the status row", 3, 2, 2, "xyzw", {"w  ", "xyz"}, 1, 2, 1},
      {"narrow: the first tab stop", 13, 4, 0, "\t", {}, 1, 9, 0},
      {"narrow: the last tab goes to W + 1", 13, 4, 0, "\t\t", {}, 1, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    SetTerminalSize(console, c.width, c.height);
    ClearScreen(console);
    EXPECT_EQ(console.screen.text_top, 1);
    // A single row has to serve as the text area itself; with more rows the last is set aside, so
    // five rows give a text_bottom of 4.
    EXPECT_EQ(console.screen.text_bottom, c.height == 1 ? 1 : c.height - 1);
    // Set before the text is written, so a scroll that dragged the status row along would lose or
    // move the S.
    if (c.height > 1) console.screen.Cell(c.height, 1).code = 'S';
    if (c.start_row != 0) SetCursor(console, c.start_row, 1);
    Write(console, c.text);
    if (!c.rows.empty()) {
      EXPECT_EQ(Rows(console), c.rows);
    }
    EXPECT_EQ(console.screen.cursor_row, c.cursor_row);
    EXPECT_EQ(console.screen.cursor_column, c.cursor_column);
    EXPECT_EQ(console.screen.scroll_count, c.scrolls);
    // The codes run one after another on the same console, so each starts from wherever the last
    // one left the cursor, and the bounds are tried from several positions.
    for (std::uint8_t code : {9, 10, 11, 13, 28, 29, 30, 31, 7}) {
      WriteChar(console, code);
      EXPECT_GE(console.screen.cursor_row, 1) << int{code};
      EXPECT_LE(console.screen.cursor_row, c.height) << int{code};
      EXPECT_GE(console.screen.cursor_column, 1) << int{code};
      EXPECT_LE(console.screen.cursor_column, c.width + 1) << int{code};
    }
    // SetCursor pulls the position back onto the screen: on 1 x 1 the request (7, 9) becomes (1,
    // 2). The column limit is width + 1, so a pending wrap can be restored.
    SetCursor(console, c.height + 6, c.width + 8);
    EXPECT_EQ(console.screen.cursor_row, c.height);
    EXPECT_EQ(console.screen.cursor_column, c.width + 1);
  }
}

// Width and height are judged separately: a zero or negative one falls back to its own default, so
// -5 x 30 gives 80 x 30. Sizes above the maximum are cut to it.
TEST(TextScreenSizes, UnreportedSizeIsEightyByTwentyFiveAndHugeSizesAreCut) {
  struct Case {
    int width, height, want_width, want_height;
  } const cases[] = {
      {0, 0, 80, 25},
      {-5, 30, 80, 30},
      {100, 0, 100, 25},
      {5000, 5000, kMaxScreenWidth, kMaxScreenHeight},
  };
  for (const Case& c : cases) {
    Console console;
    SetTerminalSize(console, c.width, c.height);
    ClearScreen(console);
    EXPECT_EQ(console.screen.width, c.want_width);
    EXPECT_EQ(console.screen.height, c.want_height);
    EXPECT_EQ(console.screen.text_bottom, c.want_height - 1);
    // The model holds exactly one cell for each position, with no spare rows or columns.
    EXPECT_EQ(console.screen.cells.size(),
              static_cast<std::size_t>(c.want_width) * static_cast<std::size_t>(c.want_height));
  }
}

// Sizes beyond 255 must work in both directions. The text area ends at row 999: a thousand
// characters fill it up to the pending column 1001, and "y" then scrolls them to row 998. The S in
// the far corner of status row 1000 stays put.
TEST(TextScreenSizes, LargeScreenWrapsAndScrollsAtItsOwnEdges) {
  Console console;
  SetTerminalSize(console, 1000, 1000);
  ClearScreen(console);
  console.screen.Cell(1000, 1000).code = 'S';
  SetCursor(console, 999, 1);
  Write(console, std::string(1000, 'x'));
  EXPECT_EQ(console.screen.cursor_column, 1001);
  EXPECT_EQ(console.screen.scroll_count, 0u);
  Write(console, "y");
  EXPECT_EQ(console.screen.scroll_count, 1u);
  EXPECT_EQ(console.screen.Cell(998, 1000).code, 'x');
  EXPECT_EQ(console.screen.Cell(999, 1).code, 'y');
  EXPECT_EQ(console.screen.Cell(1000, 1000).code, 'S');
}

// The start position is pulled into the text area. Row 25 becomes row 24 with one scroll, which
// makes room below the existing text, and column 3 is kept. (40, 200) ends at (24, 80), not at
// column 81: no wrap is pending at the start.
TEST(TextScreenSetUp, FirstUseTakesTheStartPosition) {
  struct Case {
    int start_row, start_column;
    int want_row, want_column;
    std::uint64_t want_scrolls;
  } const cases[] = {
      {5, 7, 5, 7, 0},
      {25, 3, 24, 3, 1},  // on the status row: taken as row 24, text area scrolled
      {0, 0, 1, 1, 0},
      {40, 200, 24, 80, 1},
  };
  for (const Case& c : cases) {
    Console console;
    // The start position has to be in place before SetUpScreen, which reads it on its first call.
    console.state.start_row = c.start_row;
    console.state.start_column = c.start_column;
    EXPECT_FALSE(console.state.set_up);
    SetUpScreen(console);
    EXPECT_TRUE(console.state.set_up);
    EXPECT_EQ(console.screen.cursor_row, c.want_row) << c.start_row;
    EXPECT_EQ(console.screen.cursor_column, c.want_column) << c.start_row;
    EXPECT_EQ(console.screen.scroll_count, c.want_scrolls) << c.start_row;
    EXPECT_FALSE(console.screen.cursor_visible);
    SetUpScreen(console);  // a no-op the second time
    EXPECT_EQ(console.screen.cursor_row, c.want_row);
  }
}

TEST(TextScreenRedirected, PrintedOutputGoesToTheStreamOnly) {
  Console console;
  StringStream out;
  CountingDisplay display;
  console.output = &out;
  console.display = &display;
  console.stdout_redirected = true;
  ClearScreen(console);
  SetColor(console, Given(14));
  for (int code : {int{'a'}, 0, int{'b'}, 13, int{'c'}, 10, 9, 255})
    OutputChar(console, static_cast<std::uint8_t>(code));
  // Both 13 and 10 come out as CR LF and 0 is dropped, while the tab and 255 pass as single bytes.
  // The comparison also shows that neither the clear nor the colour change sent anything to the
  // stream.
  EXPECT_EQ(out.text, "ab\r\nc\r\n\t\xff");
  // The last line end sets the column to 1; the tab and the 255 then count one each, giving 3. Tab
  // stops play no part in the stream column, and OutputColumn reports this value rather than the
  // screen's cursor.
  EXPECT_EQ(console.stream_column, 3);
  EXPECT_EQ(OutputColumn(console), 3);
  EXPECT_EQ(console.screen.cursor_column, 1);  // the screen was not touched
  for (const ScreenCell& cell : console.screen.cells) ASSERT_EQ(cell, (ScreenCell{' ', 7}));
  Beep(console);  // the bell is a byte in the stream, not the display's
  EXPECT_EQ(out.text.back(), '\a');
  EXPECT_EQ(display.beeps, 0);
}

// Whole texts go to the stream in runs; the bytes, the stream column and the
// screen must be those of writing the same codes one at a time.
TEST(TextScreenRedirected, WholeTextsEqualCharacterByCharacter) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(13);
  // A list of single characters has no closing zero, so sizeof is the number of codes. The zero in
  // the list is there on purpose, as a code that printed output drops.
  const char kCodes[] = {'a', 'Z', ' ', '\0', '\r', '\n', '\t', '\a', '\x08', '\x1c', '\xff'};
  for (bool redirected : {true, false}) {
    for (int round = 0; round < 300; ++round) {
      std::string text;
      // 0 to 199 codes, so the empty text and texts longer than two rows both occur.
      const int length = static_cast<int>(random() % 200);
      for (int i = 0; i < length; ++i) text += kCodes[random() % sizeof kCodes];
      // Prints the control codes as escapes, which makes a failing text readable.
      SCOPED_TRACE(::testing::PrintToString(text));
      Console whole, single;
      StringStream whole_out, single_out;
      for (auto [console, out] : {std::pair{&whole, &whole_out}, std::pair{&single, &single_out}}) {
        console->output = out;
        console->stdout_redirected = redirected;
        ClearScreen(*console);
        // Starts the stream column at 1 to 90, so runs also begin at and beyond column 80.
        console->stream_column = 1 + static_cast<int>(round % 90);
      }
      // What the two must agree on besides the cells.
      const auto seen = [](const Console& c, const StringStream& out) {
        return std::tuple(out.text, c.stream_column, c.screen.cursor_row, c.screen.cursor_column);
      };
      // The printed-output path (13 and 10 as CR LF, 0 dropped) ...
      OutputText(whole, text);
      for (char c : text) OutputChar(single, static_cast<std::uint8_t>(c));
      ASSERT_EQ(seen(whole, whole_out), seen(single, single_out));
      ASSERT_EQ(whole.screen.cells, single.screen.cells);
      // ... and the plain path of the error report (every byte as it is).
      WritePlainText(whole, text);
      for (char c : text) WritePlainChar(single, static_cast<std::uint8_t>(c));
      ASSERT_EQ(seen(whole, whole_out), seen(single, single_out));
      ASSERT_EQ(whole.screen.cells, single.screen.cells);
    }
  }
}

TEST(TextScreenRedirected, NotRedirectedBellUsesTheDisplay) {
  Console console;
  StringStream out;
  CountingDisplay display;
  console.output = &out;
  console.display = &display;
  ClearScreen(console);
  WriteChar(console, 7);
  // Without redirection the bell goes to the display and leaves no byte in the output, the reverse
  // of the redirected case.
  EXPECT_EQ(display.beeps, 1);
  EXPECT_EQ(out.text, "");
  FlushDisplay(console);
  // The one show comes from FlushDisplay; clearing the screen and ringing the bell did not cause
  // any.
  EXPECT_EQ(display.shows, 1);
}

}  // namespace
}  // namespace veldanor
