// The conversion dialogue on the screen model with scripted keys: the
// screen of the typical run row by row with the colour of every cell, the
// redo rows, the overflow report and the break, and the exit statuses.
#include "conversion/dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "conversion/dialogue_texts.h"
#include "runtime/fakes.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

using testkit::RowText;
using testkit::ScriptedKeys;

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override { console_.keys = &keys_; }
  // Runs the dialogue to its end, as the run does, and returns the exit
  // status: 0 when the dialogue returns, else that of the end that the error
  // it raised took (its code in ended_with_).
  int Run() {
    try {
      ConversionDialogue(console_);
    } catch (const RunTimeError& error) {
      ended_with_ = error.code;
      return EndAfterError(console_, error);
    }
    return kExitNormal;
  }
  // The attribute of every non-blank cell of a row, or -1 when they differ.
  int RowAttribute(int row) const {
    int seen = -2;
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell& cell = console_.screen.Cell(row, column);
      if (cell.code == ' ') continue;
      if (seen == -2) seen = cell.attribute;
      if (seen != cell.attribute) return -1;
    }
    return seen;
  }

  testkit::NoExitPromptPause no_pause_;
  ScriptedKeys keys_;
  Console console_;
  MessageCode ended_with_ = kNoError;
};

TEST_F(DialogueTest, TypicalRunScreenRowByRow) {
  keys_.Type("5\r36\r27.5\r\r");
  EXPECT_EQ(Run(), kExitNormal);
  const struct {
    int row;
    std::string text;
    int attribute;  // of its non-blank cells; -2: the row is empty
  } rows[] = {
      {1, "", -2},
      {2, "", -2},
      {3, "", -2},
      {4, std::string(TitleText), 14},
      {5, "", -2},
      {6, "", -2},
      {7, std::string(TimeHeading), 7},
      {8, "", -2},
      {9, std::string(HoursPrompt) + "5", 14},
      {10, std::string(TimeMinutesPrompt) + "36", 14},
      {11, std::string(TimeSecondsPrompt) + "27.5", 14},
      {12, "", -2},
      {13, "", -2},
      {14, std::string(ArcHeading), 7},
      {15, "", -2},
      {16, std::string(DegreesLabel) + " 84", 14},
      {17, std::string(ArcMinutesLabel) + " 6", 14},
      {18, std::string(ArcSecondsLabel) + " 52.5", 14},
      {19, "", -2},
      {20, "", -2},
      {21, std::string(FinishPrompt), 12},
      {22, "", -2},
      {23, "", -2},
      {24, "", -2},
      {25, "", -2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(RowText(console_, r.row), r.text);
    EXPECT_EQ(RowAttribute(r.row), r.attribute);
  }
  // The printed numbers bring their trailing blank: 28, 27 and 30 characters.
  EXPECT_EQ(console_.screen.Cell(16, 28).attribute, 14);
  EXPECT_EQ(console_.screen.cursor_row, 22);
  EXPECT_EQ(console_.screen.cursor_column, 1);
  // Nothing was ever written in colour 9, nor on a background other than 0.
  for (const ScreenCell& cell : console_.screen.cells) {
    EXPECT_NE(cell.attribute, 9);
    EXPECT_EQ(cell.attribute & 0xF0, 0);
  }
  EXPECT_EQ(keys_.KeysLeft(), 0u);
}

TEST_F(DialogueTest, RedoAtHoursAndAtTheFinalPromptMovesRowsDown) {
  keys_.Type("abc\r5\r36\r27.5\rxyz\r\r");
  EXPECT_EQ(Run(), kExitNormal);
  // Every rejected line adds an empty row and "Redo from start"; at the
  // bottom of the text area the screen scrolls (here 4 rows: the title is gone).
  const std::string rows[] = {
      "",
      "",
      std::string(TimeHeading),
      "",
      std::string(HoursPrompt) + "abc",
      "",
      "Redo from start",
      std::string(HoursPrompt) + "5",
      std::string(TimeMinutesPrompt) + "36",
      std::string(TimeSecondsPrompt) + "27.5",
      "",
      "",
      std::string(ArcHeading),
      "",
      std::string(DegreesLabel) + " 84",
      std::string(ArcMinutesLabel) + " 6",
      std::string(ArcSecondsLabel) + " 52.5",
      "",
      "",
      std::string(FinishPrompt) + "xyz",
      "",
      "Redo from start",
      std::string(FinishPrompt),
      "",
      "",
  };
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(console_, row), rows[row - 1]) << row;
  EXPECT_EQ(console_.screen.scroll_count, 4u);
  EXPECT_EQ(console_.screen.cursor_row, 24);
  EXPECT_EQ(console_.screen.cursor_column, 1);
  EXPECT_EQ(RowAttribute(22), 12);  // written in the colour current at the time
}

TEST_F(DialogueTest, OverflowReportKeepsAttributeSevenThenPrompt) {
  keys_.Type("1E38\r0\r0\rearly").Pause().Type("k");
  EXPECT_EQ(Run(), kExitFailed);
  EXPECT_EQ(ended_with_, kOverflow);
  EXPECT_EQ(RowText(console_, 13), "");
  EXPECT_EQ(RowText(console_, 14), "");
  EXPECT_EQ(RowText(console_, 15), "Overflow in module VELDANOR at address 0001:00F0");
  EXPECT_EQ(RowAttribute(15), 7);
  EXPECT_EQ(RowText(console_, 16), "");
  EXPECT_EQ(RowText(console_, 17), "Hit any key to return to system");
  EXPECT_EQ(RowAttribute(17), 7);
  EXPECT_EQ(console_.screen.cursor_row, 18);
  EXPECT_EQ(console_.screen.cursor_column, 1);
  EXPECT_EQ(keys_.discarded, 5);  // "early" was typed before the prompt
  EXPECT_EQ(keys_.KeysLeft(), 0u);
}

TEST_F(DialogueTest, BreakBehindTypedDigits) {
  keys_.Type("12").Press({3, 0x2E}).Pause().Type("k");
  EXPECT_EQ(Run(), kExitFailed);
  EXPECT_EQ(ended_with_, 0x800D);
  EXPECT_EQ(RowText(console_, 9), std::string(HoursPrompt) + "12*Break*");
  EXPECT_EQ(RowText(console_, 10), "Hit any key to return to system");
  EXPECT_EQ(console_.screen.cursor_row, 11);
}

// A break typed while the results are computed and printed is read by the
// next input, the final prompt: the results are all there, "*Break*" follows
// the prompt, and the exit prompt comes on the next row.
TEST_F(DialogueTest, BreakTypedAheadIsReadAtTheFinalPrompt) {
  keys_.Type("5\r36\r27.5\r").Press({3, 0x2E});
  keys_.Type("x");  // typed after it: discarded
  keys_.Pause().Type("k");
  EXPECT_EQ(Run(), kExitFailed);
  EXPECT_EQ(ended_with_, 0x800D);
  EXPECT_EQ(RowText(console_, 18), std::string(ArcSecondsLabel) + " 52.5");
  EXPECT_EQ(RowText(console_, 21), std::string(FinishPrompt) + "*Break*");
  EXPECT_EQ(RowAttribute(21), -1);  // the prompt in colour 12, "*Break*" in the cells' 7
  EXPECT_EQ(console_.screen.Cell(21, 48).attribute, 7);
  EXPECT_EQ(RowText(console_, 22), "Hit any key to return to system");
  EXPECT_EQ(console_.screen.cursor_row, 23);
  EXPECT_EQ(console_.screen.cursor_column, 1);
  EXPECT_EQ(keys_.KeysLeft(), 0u);
}

}  // namespace
}  // namespace veldanor
