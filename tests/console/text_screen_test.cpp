// The screen model: control codes, deferred wrap, scrolling, clearing, colours.
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/run_time_error.h"

namespace veldanor {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  Console console;
  void SetUp() override { ClearScreen(console); }
  void Write(const std::string& text) {
    for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
  }
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= console.screen.width; ++column) {
      text += static_cast<char>(console.screen.Cell(row, column).code);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  TextScreen& screen() { return console.screen; }
};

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
  console.screen.Cell(25, 1).code = 'S';
  SetColor(console, Given(14));
  SetCursor(console, 1, 1);
  Write("top");
  SetCursor(console, 24, 1);
  WriteChar(console, 13);
  EXPECT_EQ(Row(25), "S");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(screen().Cell(24, 1).attribute, 14);
  EXPECT_EQ(screen().Cell(23, 1).attribute, 7);
}

TEST_F(TextScreenTest, TabStops) {
  WriteChar(console, 9);
  EXPECT_EQ(screen().cursor_column, 9);
  SetCursor(console, 2, 75);
  WriteChar(console, 9);
  EXPECT_EQ(screen().cursor_column, 81);
  EXPECT_EQ(screen().cursor_row, 2);
}

TEST_F(TextScreenTest, CodeEightIsAGlyph) {
  Write("a");
  WriteChar(console, 8);
  EXPECT_EQ(screen().Cell(1, 2).code, 8);
  EXPECT_EQ(screen().cursor_column, 3);
}

TEST_F(TextScreenTest, ClearScreenFromWrapPendingOnLastRow) {
  SetCursor(console, 25, 81);
  ClearScreen(console);
  EXPECT_EQ(screen().cursor_row, 1);
  EXPECT_EQ(screen().cursor_column, 1);
}

TEST_F(TextScreenTest, BadColourRaisesIllegalFunctionCallAndKeepsColour) {
  SetColor(console, Given(12));
  for (int bad : {32, -1, 256}) {
    try {
      SetColor(console, Given(bad));
      FAIL() << bad;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, kIllegalFunctionCall);
    }
    EXPECT_EQ(screen().foreground, 12);
    EXPECT_EQ(screen().attribute, 12);
  }
  EXPECT_THROW(SetColor(console, {}), RunTimeError);
}

TEST_F(TextScreenTest, BlinkingForegroundSetsBit7) {
  SetColor(console, Given(30));
  EXPECT_EQ(screen().attribute, 128 + 14);
}

}  // namespace
}  // namespace veldanor
