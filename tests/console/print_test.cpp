// PrintText and PrintNumber: the fit rule at the end of the row, the single
// carriage return after a full row, long items, scrolling, and the byte-exact
// output to a redirected standard output.
#include "console/print.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/fakes.h"
#include "console/text_screen.h"

namespace veldanor {
namespace {

using testkit::RowText;
using testkit::StringStream;

// One case of the fit rule on an 80-column row. A cursor column of 81 means the row is full and
// its row change is still pending. An item_row of 0 marks an empty item, which leaves no character
// to look for.
struct FitCase {
  const char* name;
  int column;  // cursor column before the item
  std::string item;
  bool number;  // print 84 (item " 84 ") instead of the text
  PrintTerminator terminator;
  int want_row, want_column;  // after, starting on row 5
  int item_row, item_column;  // where the first character landed
};

// The room is 81 minus the cursor column. The item " 84 " has 4 characters: at column 77 the room
// is 4, so it stays and leaves the cursor at 81; at 78 the room is 3, so it starts on row 6 and
// ends with the cursor at column 5.
TEST(PrintFitRule, Table) {
  // One character more than a row holds. From column 1 it fills row 5 and puts its last character
  // on row 6, cursor column 2; from column 2 the row change comes first, so it covers row 6 and
  // ends on row 7.
  const std::string long81(81, 'L');
  const FitCase cases[] = {
      {"number at 77 fits (room 4)", 77, "", true, PrintTerminator::Semicolon, 5, 81, 5, 77},
      {"number at 78 moves (room 3)", 78, "", true, PrintTerminator::Semicolon, 6, 5, 6, 1},
      {"ends in column 80, then Newline", 77, "abcd", false, PrintTerminator::Newline, 6, 1, 5, 77},
      {"empty Newline at column 1", 1, "", false, PrintTerminator::Newline, 6, 1, 0, 0},
      {"empty Newline after an item", 30, "", false, PrintTerminator::Newline, 6, 1, 0, 0},
      {"empty item on a full row", 81, "", false, PrintTerminator::Semicolon, 5, 81, 0, 0},
      {"item on a full row starts the next", 81, "x", false, PrintTerminator::Semicolon, 6, 2, 6,
       1},
      {"exactly 80 at column 1", 1, std::string(80, 'x'), false, PrintTerminator::Semicolon, 5, 81,
       5, 1},
      {">80 at column 1 wraps without a row change first", 1, long81, false,
       PrintTerminator::Semicolon, 6, 2, 5, 1},
      {">80 at column 2 first changes row", 2, long81, false, PrintTerminator::Semicolon, 7, 2, 6,
       1},
      {">80 then Newline", 1, long81, false, PrintTerminator::Newline, 7, 1, 5, 1},
      {"empty Newline on a full row: one row change", 81, "", false, PrintTerminator::Newline, 6, 1,
       0, 0},
      {"number on a full row starts the next", 81, "", true, PrintTerminator::Newline, 7, 1, 6, 1},
      {"number at column 1 with Newline", 1, "", true, PrintTerminator::Newline, 6, 1, 5, 1},
      {"text that exactly fills the room stays", 70, std::string(11, 'r'), false,
       PrintTerminator::Semicolon, 5, 81, 5, 70},
      {"text one longer than the room moves", 70, std::string(12, 'r'), false,
       PrintTerminator::Semicolon, 6, 13, 6, 1},
      {"exactly 80 at column 2 moves, fills the next row", 2, std::string(80, 'x'), false,
       PrintTerminator::Newline, 7, 1, 6, 1},
      {"160 at column 1 fills two rows, Newline once", 1, std::string(160, 'x'), false,
       PrintTerminator::Newline, 7, 1, 5, 1},
  };
  for (const FitCase& c : cases) {
    // A new console for each case keeps the characters and cursor of one case from affecting the
    // next.
    Console console;
    ClearScreen(console);
    // The cases with column 81 set the full-row position directly, without printing 80 characters
    // first.
    SetCursor(console, 5, c.column);
    if (c.number) {
      PrintNumber(console, 84.0f, c.terminator);
    } else {
      PrintText(console, c.item, c.terminator);
    }
    EXPECT_EQ(console.screen.cursor_row, c.want_row) << c.name;
    EXPECT_EQ(console.screen.cursor_column, c.want_column) << c.name;
    if (c.item_row != 0) {
      const std::string want = c.number ? " 84 " : c.item;
      EXPECT_EQ(console.screen.Cell(c.item_row, c.item_column).code,
                static_cast<std::uint8_t>(want[0]))
          << c.name;
      // The cell to the left must still be blank, which shows that the item did not begin earlier.
      // Column 1 has no left neighbour, so it is left out.
      if (c.item_column > 1) {
        EXPECT_EQ(console.screen.Cell(c.item_row, c.item_column - 1).code, ' ') << c.name;
      }
    }
  }
}

// A number is printed with a space or a minus sign in front and a space behind, so two items in a
// row stay apart without any help from the caller.
TEST(PrintFitRule, NumberItemHasSignAndTrailingSpace) {
  Console console;
  ClearScreen(console);
  PrintText(console, "          Gradi ........", PrintTerminator::Semicolon);
  PrintNumber(console, 84.0f, PrintTerminator::Newline);
  PrintText(console, "x", PrintTerminator::Semicolon);
  // The minus takes the place of the leading space: "x" is in column 1 and "-5 " in columns 2 to
  // 4.
  PrintNumber(console, -5.0f, PrintTerminator::Semicolon);
  EXPECT_EQ(RowText(console, 1), "          Gradi ........ 84");
  // The text is 24 characters long, so " 84 " covers columns 25 to 28. The row text compared above
  // ends at the 4, so the last cell is looked at separately.
  EXPECT_EQ(console.screen.Cell(1, 28).code, ' ');
  EXPECT_EQ(RowText(console, 2), "x-5");
  EXPECT_EQ(console.screen.cursor_column, 5);  // trailing space written
}

// The 80 characters leave the cursor at column 81 of row 24, and the carriage return then makes
// the one row change. If the full row and the carriage return each moved on, the count would be 2
// and the text would stand on row 22.
TEST(PrintFitRule, NewlineOnTheBottomRowScrollsOnce) {
  Console console;
  ClearScreen(console);
  // A mark on the status row, written straight into the cell so that the cursor is not involved.
  // It must still be there after the scroll.
  console.screen.Cell(25, 1).code = 'S';
  SetCursor(console, 24, 1);
  PrintText(console, std::string(80, 'z'), PrintTerminator::Newline);
  EXPECT_EQ(console.screen.scroll_count, 1u);
  EXPECT_EQ(console.screen.cursor_row, 24);
  EXPECT_EQ(console.screen.cursor_column, 1);
  EXPECT_EQ(RowText(console, 23), std::string(80, 'z'));
  EXPECT_EQ(RowText(console, 24), "");
  EXPECT_EQ(RowText(console, 25), "S");
}

// The row change of the fit rule is AdvanceLine: on the bottom row of the
// text area it scrolls, and the status row is never written.
TEST(PrintFitRule, RowChangeOnTheBottomRowScrolls) {
  // Each row change on row 24 counts as a scroll. For 81 characters at column 2 the room is 79, so
  // the fit rule scrolls once and the 81st character scrolls again: 2 in all, with the cursor at
  // column 2.
  struct Case {
    const char* name;
    int column;
    std::string item;
    std::uint64_t want_scrolls;
    int want_column;
  } const cases[] = {
      {"number at 78", 78, " 84 ", 1, 5},
      {"number at 77 fits", 77, " 84 ", 0, 81},
      {">80 at column 2: row change, then the wrap", 2, std::string(81, 'w'), 2, 2},
      {">80 at column 1: only the wrap", 1, std::string(81, 'w'), 1, 2},
  };
  for (const Case& c : cases) {
    Console console;
    ClearScreen(console);
    console.screen.Cell(25, 1).code = 'S';
    SetCursor(console, 24, c.column);
    // The text " 84 " doubles as the sign that the case prints the number 84.
    if (c.item == " 84 ") {
      PrintNumber(console, 84.0f, PrintTerminator::Semicolon);
    } else {
      PrintText(console, c.item, PrintTerminator::Semicolon);
    }
    EXPECT_EQ(console.screen.scroll_count, c.want_scrolls) << c.name;
    // A scroll moves the contents up and leaves the cursor on the bottom row of the text area,
    // whether there were 0, 1 or 2 scrolls.
    EXPECT_EQ(console.screen.cursor_row, 24) << c.name;
    EXPECT_EQ(console.screen.cursor_column, c.want_column) << c.name;
    EXPECT_EQ(RowText(console, 25), "S") << c.name;
  }
}

// Printing can be the console's first use: the fit rule then measures from
// the cursor position that the console had at start.
TEST(PrintFitRule, FirstUseMeasuresFromTheStartPosition) {
  // With 77 as the start column the room is 4 and the number stays; with 78 it moves to the next
  // row. A start on row 25, the status row, must end up on row 24, even from column 1, where the
  // fit rule itself asks for no row change.
  struct Case {
    int start_row, start_column;
    int want_row, want_column;  // where the item " 84 " starts
  } const cases[] = {{3, 77, 3, 77}, {3, 78, 4, 1}, {25, 78, 24, 1}, {25, 1, 24, 1}};
  for (const Case& c : cases) {
    Console console;
    // The start position has to be in place before the first print, and no ClearScreen comes
    // between, so that PrintNumber is the call that sets the console up.
    console.state.start_row = c.start_row;
    console.state.start_column = c.start_column;
    PrintNumber(console, 84.0f, PrintTerminator::Semicolon);
    EXPECT_TRUE(console.state.set_up);
    // The item begins with a space, which looks like an empty cell, so the digit one column
    // further on is checked instead.
    EXPECT_EQ(console.screen.Cell(c.want_row, c.want_column + 1).code, '8')
        << c.start_row << "," << c.start_column;
    EXPECT_EQ(console.screen.cursor_row, c.want_row) << c.start_row << "," << c.start_column;
    EXPECT_EQ(console.screen.cursor_column, c.want_column + 4)
        << c.start_row << "," << c.start_column;
  }
}

// "ab" takes columns 1 and 2, and " 1 " columns 3 to 5. Columns 3 and 5 hold the number's spaces,
// so the test shows that blanks take the colour too. Colour 28 is 16 + 12, and the 16 appears as
// 128, the top bit of the attribute.
TEST(PrintFitRule, ItemsTakeTheCurrentColour) {
  Console console;
  ClearScreen(console);
  SetColor(console, Given(14));
  PrintText(console, "ab", PrintTerminator::Semicolon);
  SetColor(console, Given(28));
  PrintNumber(console, 1.0f, PrintTerminator::Newline);
  EXPECT_EQ(console.screen.Cell(1, 2).attribute, 14);
  EXPECT_EQ(console.screen.Cell(1, 3).attribute, 128 + 12);
  EXPECT_EQ(console.screen.Cell(1, 5).attribute, 128 + 12);
}

// The fit rule written out with WriteChar alone: printing as a block must
// give exactly this, for texts with and without control codes.
void ReferencePrint(Console& console, std::string_view item, PrintTerminator terminator) {
  // On a full row the cursor column is width + 1 and the room is 0: an item of one character
  // moves, an empty one does not.
  const int room = console.screen.width + 1 - console.screen.cursor_column;
  // At column 1 a row change would gain nothing, so an item longer than the row starts there and
  // is left to wrap.
  if (static_cast<int>(item.size()) > room && console.screen.cursor_column != 1) {
    AdvanceLine(console);
  }
  // The cast keeps codes 128 to 255 positive where char is signed.
  for (char c : item) WriteChar(console, static_cast<std::uint8_t>(c));
  if (terminator == PrintTerminator::Newline) WriteChar(console, 13);
}

// The generator has a fixed seed, so a failing step comes back on the next run. The small screens
// bring wraps and scrolls at nearly every step; at width 1 any item of two or more characters is
// longer than the row.
TEST(PrintFitRule, BlockWriteEqualsCharacterByCharacter) {
  std::mt19937 random(12345);
  for (auto [width, height] : {std::pair{80, 25}, std::pair{7, 4}, std::pair{1, 1}}) {
    // Both consoles keep their contents through all 2000 steps, so an item meets whatever cursor
    // position, colour and full row the earlier ones left.
    Console fast, slow;
    testkit::SetTerminalSize(fast, width, height);
    testkit::SetTerminalSize(slow, width, height);
    ClearScreen(fast);
    ClearScreen(slow);
    for (int step = 0; step < 2000; ++step) {
      // About four items in five have 0 to 11 characters; the rest have up to 119, enough to pass
      // the end of an 80-column row.
      std::string item(random() % 100 < 80 ? random() % 12 : random() % 120, ' ');
      const bool controls = random() % 4 == 0;
      for (char& c : item) {
        // A quarter of the items draw from all 256 codes, control codes included; the others use
        // 32 to 255.
        c = static_cast<char>(controls ? random() % 256 : 32 + random() % 224);
        if (c == 12) c = 'f';  // a form feed would hide everything before it
      }
      const auto terminator =
          random() % 3 == 0 ? PrintTerminator::Newline : PrintTerminator::Semicolon;
      if (random() % 10 == 0) {
        const int color = static_cast<int>(random() % 32);
        SetColor(fast, Given(color));
        SetColor(slow, Given(color));
      }
      PrintText(fast, item, terminator);
      ReferencePrint(slow, item, terminator);
      // The assertions stop the test at the first difference, since later steps would build on
      // screens that no longer match.
      ASSERT_EQ(fast.screen.cells, slow.screen.cells) << width << "x" << height << " " << step;
      ASSERT_EQ(fast.screen.cursor_row, slow.screen.cursor_row);
      ASSERT_EQ(fast.screen.cursor_column, slow.screen.cursor_column);
      // An extra scroll of a blank screen changes neither cells nor cursor, so the count is
      // compared as well.
      ASSERT_EQ(fast.screen.scroll_count, slow.screen.scroll_count);
    }
  }
}

// Redirected output measures the room from stream_column, which starts at 1 and goes back to 1
// after each "\r\n". "Ore" and " 84 " bring it to 8 before the first line end.
TEST(PrintRedirected, ByteExactWithStreamColumn) {
  Console console;
  StringStream out;
  console.output = &out;
  console.stdout_redirected = true;
  ClearScreen(console);
  SetCursor(console, 10, 70);  // the screen's cursor plays no part
  PrintText(console, "Ore", PrintTerminator::Semicolon);
  PrintNumber(console, 84.0f, PrintTerminator::Newline);
  PrintText(console, "", PrintTerminator::Newline);
  PrintText(console, std::string(77, 'a'), PrintTerminator::Semicolon);
  EXPECT_EQ(console.stream_column, 78);
  PrintNumber(console, 84.0f, PrintTerminator::Semicolon);  // room 3: new line first
  EXPECT_EQ(console.stream_column, 5);
  PrintText(console, std::string(76, 'b'), PrintTerminator::Newline);    // ends at 80
  PrintText(console, std::string(81, 'c'), PrintTerminator::Semicolon);  // at 1: no wrap
  PrintText(console, "d", PrintTerminator::Semicolon);                   // column 82: new line
  EXPECT_EQ(out.text, "Ore 84 \r\n\r\n" + std::string(77, 'a') + "\r\n 84 " + std::string(76, 'b') +
                          "\r\n" + std::string(81, 'c') + "\r\nd");
  EXPECT_EQ(console.stream_column, 2);
  EXPECT_EQ(console.screen.cursor_row, 10);
  EXPECT_EQ(console.screen.cursor_column, 70);
  // The cleared blanks with attribute 7 must be untouched: redirected text goes to the stream and
  // not to the model of the screen.
  for (const ScreenCell& cell : console.screen.cells) ASSERT_EQ(cell, (ScreenCell{' ', 7}));
}

// The fit rule on the stream column, one case per row of the rule; every
// case starts with a text of the given length on a fresh line.
TEST(PrintRedirected, FitRuleOnTheStreamColumn) {
  // The first text puts the stream column at before + 1: 76 characters give column 77 and room 4,
  // 77 give room 3. A long item gets no line break inside it, so 81 characters from column 1 end
  // at column 82, beyond the 81 of a full row.
  struct Case {
    const char* name;
    std::size_t before;  // length of a text printed first with Semicolon
    std::string item;
    PrintTerminator terminator;
    std::string want;  // bytes after the first text
    int want_column;
  } const cases[] = {
      {"fits exactly", 76, " 84 ", PrintTerminator::Semicolon, " 84 ", 81},
      {"one too long", 77, " 84 ", PrintTerminator::Semicolon, "\r\n 84 ", 5},
      {"full row, then Newline once", 80, "", PrintTerminator::Newline, "\r\n", 1},
      {"full row, then an item", 80, "x", PrintTerminator::Semicolon, "\r\nx", 2},
      {"empty item never moves", 80, "", PrintTerminator::Semicolon, "", 81},
      {">80 at column 2", 1, std::string(81, 'y'), PrintTerminator::Semicolon,
       "\r\n" + std::string(81, 'y'), 82},
      {">80 at column 1", 0, std::string(85, 'y'), PrintTerminator::Newline,
       std::string(85, 'y') + "\r\n", 1},
      {"empty Newline at column 1", 0, "", PrintTerminator::Newline, "\r\n", 1},
  };
  for (const Case& c : cases) {
    Console console;
    StringStream out;
    console.output = &out;
    console.stdout_redirected = true;
    ClearScreen(console);
    PrintText(console, std::string(c.before, 'a'), PrintTerminator::Semicolon);
    if (c.item == " 84 ") {
      PrintNumber(console, 84.0f, c.terminator);
    } else {
      PrintText(console, c.item, c.terminator);
    }
    // Comparing the whole output also catches a stray line end before or within the first text.
    EXPECT_EQ(out.text, std::string(c.before, 'a') + c.want) << c.name;
    EXPECT_EQ(console.stream_column, c.want_column) << c.name;
  }
}

TEST(PrintRedirected, ControlCodesAndCodeZero) {
  Console console;
  StringStream out;
  console.output = &out;
  console.stdout_redirected = true;
  // The explicit length of 5 keeps the zero byte and what follows it; without it the string would
  // end after "a". Code 0 leaves no byte in the output, the line feed becomes "\r\n", and the
  // terminator adds the second "\r\n".
  PrintText(console, std::string("a\0b\nc", 5), PrintTerminator::Newline);
  EXPECT_EQ(out.text, "ab\r\nc\r\n");
  EXPECT_EQ(console.stream_column, 1);
}

}  // namespace
}  // namespace veldanor
