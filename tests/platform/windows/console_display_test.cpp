// The display on a console in memory: the cells it writes (the glyph of each
// code as its character, the PC attribute as it is), where in the screen
// buffer, in how many calls, the cursor's place, size and visibility, the
// bell, a window made smaller and larger again, and the put-back of the
// cursor. Wine shows none of the cursor sizes, bells or window changes;
// these tests do.
#include "platform/windows/console_display.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/fakes.h"
#include "console/text_screen.h"
#include "platform/windows/fake_console.h"

namespace veldanor::platform::windows {
namespace {

using testkit::FakeConsoleOutput;

// A console of a 120 x 300 buffer whose 80 x 25 window stands at row 100.
class ConsoleDisplayTest : public ::testing::Test {
 protected:
  ConsoleDisplayTest() : port(120, 300, 0, 100, 80, 25) {
    port.cursor_x = 5;
    port.cursor_y = 110;
    const ConsoleStartUp start = StartUpFromGeometry(port.Geometry());
    console.state.width = start.width;
    console.state.height = start.height;
    console.state.start_row = start.cursor_row;
    console.state.start_column = start.cursor_column;
    display.emplace(port);
    console.display = &*display;
  }

  // The text of a buffer row from column x, for n cells.
  std::u16string Text(int x, int y, int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += port.At(x + i, y).character;
    return text;
  }

  FakeConsoleOutput port;
  std::optional<ConsoleDisplay> display;
  Console console;
};

TEST_F(ConsoleDisplayTest, StartUpTakesTheWindowAndTheCursorInIt) {
  const ConsoleStartUp start = StartUpFromGeometry(port.Geometry());
  EXPECT_EQ(start.width, 80);
  EXPECT_EQ(start.height, 25);
  EXPECT_EQ(start.cursor_row, 11);
  EXPECT_EQ(start.cursor_column, 6);
  EXPECT_EQ(StartUpFromGeometry(std::nullopt).width, 0);  // 80 x 25 then
}

TEST_F(ConsoleDisplayTest, CellsGoWhereTheWindowWasWithTheirAttributes) {
  ClearScreen(console);
  SetColor(console, Given(14));
  for (const char c : std::string("Ore")) WriteChar(console, static_cast<std::uint8_t>(c));
  SetColor(console, Given(9));
  WriteChar(console, 1);              // a glyph: U+263A
  WriteChar(console, 176);            // U+2591
  WriteChar(console, 0);              // a blank
  SetColor(console, Given(12 + 16));  // blinking light red: the blink is left out
  WriteChar(console, 'x');
  FlushDisplay(console);
  EXPECT_EQ(Text(0, 100, 8), u"Ore\u263a\u2591 x ");
  EXPECT_EQ(port.At(0, 100).attributes, 14);
  EXPECT_EQ(port.At(3, 100).attributes, 9);
  EXPECT_EQ(port.At(6, 100).attributes, 12);
  EXPECT_EQ(port.At(7, 100).attributes, 7);
  // Nothing outside the screen: the row above the window is untouched.
  EXPECT_EQ(port.At(0, 99).character, u' ');
  EXPECT_FALSE(port.outside);
}

TEST_F(ConsoleDisplayTest, EachUpdateWritesOneRectangleOfWhatChanged) {
  ClearScreen(console);
  FlushDisplay(console);
  EXPECT_EQ(port.writes, 1);
  EXPECT_EQ(port.last_write, (FakeConsoleOutput::Rect{0, 100, 80, 25}));
  SetCursor(console, 3, 10);
  WriteChar(console, 'a');
  WriteChar(console, 'b');
  FlushDisplay(console);
  EXPECT_EQ(port.writes, 2);
  EXPECT_EQ(port.last_write, (FakeConsoleOutput::Rect{9, 102, 2, 1}));
  FlushDisplay(console);  // nothing changed: nothing written
  EXPECT_EQ(port.writes, 2);
  // A failed write leaves the console unknown: the next update writes all.
  port.fail_writes = true;
  WriteChar(console, 'c');
  FlushDisplay(console);
  port.fail_writes = false;
  WriteChar(console, 'd');
  FlushDisplay(console);
  EXPECT_EQ(port.last_write, (FakeConsoleOutput::Rect{0, 100, 80, 25}));
  EXPECT_EQ(Text(9, 102, 4), u"abcd");
}

TEST_F(ConsoleDisplayTest, TheCursorIsPlacedHiddenAndSizedForEachShape) {
  ClearScreen(console);
  SetCursor(console, 9, 26);
  FlushDisplay(console);
  EXPECT_EQ(port.cursor_x, 25);
  EXPECT_EQ(port.cursor_y, 108);
  EXPECT_FALSE(port.cursor.visible);
  ShowCursor(console, CursorShape::Underline);
  FlushDisplay(console);
  EXPECT_EQ(port.cursor, (ConsoleCursor{kUnderlineCursorSize, true}));
  ShowCursor(console, CursorShape::Block);
  FlushDisplay(console);
  EXPECT_EQ(port.cursor, (ConsoleCursor{kBlockCursorSize, true}));
  HideCursor(console);
  FlushDisplay(console);
  EXPECT_EQ(port.cursor, (ConsoleCursor{kBlockCursorSize, false}));
  // A full row (column 81) shows the cursor in column 80.
  SetCursor(console, 9, 81);
  FlushDisplay(console);
  EXPECT_EQ(port.cursor_x, 79);
  // The put-back: the cursor as it was at start-up, where it stands.
  display->Restore();
  EXPECT_EQ(port.cursor, (ConsoleCursor{25, true}));
  EXPECT_EQ(port.cursor_x, 79);
  EXPECT_EQ(port.cursor_y, 108);
}

TEST_F(ConsoleDisplayTest, TheBellIsTheConsolesOwn) {
  ClearScreen(console);
  WriteChar(console, 7);
  EXPECT_EQ(port.bells, 1);
  console.stdout_redirected = true;  // redirected, the bell is byte 7 in the stream
  veldanor::testkit::StringStream out;
  console.output = &out;
  Beep(console);
  EXPECT_EQ(port.bells, 1);
  EXPECT_EQ(out.text, "\a");
}

// A window made smaller shows the rows that hold the cursor, cut at the
// right edge; made large again, the whole screen. The screen keeps its size.
TEST_F(ConsoleDisplayTest, ASmallerWindowShowsTheCursorsRowsCutAtTheRightEdge) {
  ClearScreen(console);
  for (int row = 1; row <= 24; ++row) {
    SetCursor(console, row, 1);
    const std::string text = "row " + std::to_string(row) + std::string(70, '.') + "END";
    for (const char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
  }
  SetCursor(console, 20, 5);
  FlushDisplay(console);
  // The buffer shrinks to a 60 x 10 window, as in a terminal window.
  port.Resize(60, 10, 0, 0, 60, 10);
  display->Repaint(console.screen);
  EXPECT_FALSE(port.outside);
  EXPECT_EQ(Text(0, 0, 6), u"row 11");
  EXPECT_EQ(Text(0, 9, 6), u"row 20");
  EXPECT_EQ(port.cursor_x, 4);
  EXPECT_EQ(port.cursor_y, 9);
  EXPECT_EQ(console.screen.width, 80);
  EXPECT_EQ(console.screen.height, 25);
  // The cursor goes up: the view follows it only as far as it must.
  SetCursor(console, 8, 1);
  FlushDisplay(console);
  EXPECT_EQ(Text(0, 0, 6), u"row 8.");
  EXPECT_EQ(port.cursor_y, 0);
  // Large enough again: the whole screen, at the window's place.
  port.Resize(100, 40, 0, 5, 100, 30);
  display->Repaint(console.screen);
  EXPECT_EQ(Text(0, 5, 5), u"row 1");
  EXPECT_EQ(Text(76, 5 + 23, 3), u"END");  // "row 24", 70 dots, END
  EXPECT_EQ(port.cursor_y, 5 + 7);
}

TEST_F(ConsoleDisplayTest, AConsoleThatCannotTellItsSizeGetsTheWholeScreen) {
  port.geometry_known = false;
  ClearScreen(console);
  WriteChar(console, 'a');
  FlushDisplay(console);
  EXPECT_EQ(port.last_write, (FakeConsoleOutput::Rect{0, 100, 80, 25}));
  EXPECT_EQ(port.At(0, 100).character, u'a');
}

// Start-up's guard: at the end the model is shown once more (what was
// written after the last update is on the console), then the cursor's size
// and visibility are put back; after memory ran out there is no last
// update, and a console that never drew is left untouched.
TEST_F(ConsoleDisplayTest, TheGuardShowsTheModelOnceMoreThenPutsTheCursorBack) {
  const auto at_start = port.cursor;
  for (const bool memory_ran_out : {false, true}) {
    console = Console{};
    console.state.width = 80;
    console.state.height = 25;
    display.emplace(port);
    bool memory_failed = false;
    {
      const ConsoleDisplayGuard guard(console, &*display, memory_failed);
      ASSERT_EQ(console.display, &*display);
      ClearScreen(console);
      FlushDisplay(console);
      for (const char c : std::string("Fine")) WriteChar(console, static_cast<std::uint8_t>(c));
      memory_failed = memory_ran_out;
    }
    EXPECT_EQ(console.display, nullptr);
    EXPECT_EQ(Text(0, 100, 4) == u"Fine", !memory_ran_out) << memory_ran_out;
    EXPECT_EQ(port.cursor, at_start) << memory_ran_out;
  }
}

TEST_F(ConsoleDisplayTest, TheGuardOfAConsoleThatNeverDrewTouchesNothing) {
  console.display = nullptr;
  bool memory_failed = false;
  { const ConsoleDisplayGuard guard(console, &*display, memory_failed); }
  EXPECT_EQ(port.writes, 0);
  EXPECT_TRUE(port.cursor_calls.empty());
  { const ConsoleDisplayGuard guard(console, nullptr, memory_failed); }  // the run has none
  EXPECT_EQ(console.display, nullptr);
  EXPECT_FALSE(memory_failed);
}

}  // namespace
}  // namespace veldanor::platform::windows
