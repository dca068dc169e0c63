// The line editor against a scripted key source: every command of the key
// table on the buffer, InsertMode, the batch rules at the 255 limit, the
// display over several rows, and the redirection rules.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fakes.h"
#include "console/key_table.h"
#include "console/scripted_keys.h"
#include "console/text_screen.h"
#include "platform/key_decoder.h"
#include "runtime/run_time_error.h"

namespace veldanor {
namespace {

namespace scan = platform::scan;
using testing::ScriptedKeys;

std::string Text(const LineBuffer& line) {
  return std::string(reinterpret_cast<const char*>(line.text.data()),
                     static_cast<std::size_t>(line.length));
}

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetTerminalSize(console, 80, 25);
    console.display = &display;
    console.keys = &keys;
    console.output = &output;
    ClearScreen(console);
  }
  // Writes a prompt through WriteChar, as the number input does.
  void Prompt(const std::string& text) {
    for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
  }
  std::string Row(int row) const { return testing::RowText(console.screen, row); }
  int row() const { return console.screen.cursor_row; }
  int column() const { return console.screen.cursor_column; }

  Console console;
  testing::CountingDisplay display;
  testing::StringStream output;
  ScriptedKeys keys;
};

// ==== Buffer commands and InsertMode ====

struct CommandCase {
  const char* name;
  const char* keys;  // characters and <Named> extended keys, before Enter
  const char* text;  // the accepted line
  int cursor;        // index at which the cursor stood at Enter
};

// clang-format off
const CommandCase kCommandCases[] = {
    {"Typing",                          "abc",                        "abc",          3},
    {"OverwriteIsDefault",              "abc<Left><Left>X",           "aXc",          2},
    {"InsKeyInserts",                   "abc<Home><Ins>X",            "Xabc",         1},
    {"CtrlRInserts",                    "abc\x0b\x12X",               "Xabc",         1},
    {"HomeSwitchesInsertOff",           "abc<Ins><Home>X",            "Xbc",          1},
    {"CtrlJSwitchesInsertOff",          "abc<Home><Ins>\nX",          "Xbc",          1},
    {"BackspaceKeepsInsert",            "abc<Home><Right><Ins>\bX",   "Xbc",          1},
    {"DelKeepsInsert",                  "abc<Home><Ins><Del>X",       "Xbc",          1},
    {"TabKeepsInsert",                  "ab<Home><Ins>\tX",           "        Xab",  9},
    {"BackspaceInMiddle",               "abc<Left>\b",                "ac",           1},
    {"BackspaceAtStartRemovesFirst",    "abc<Home>\b",                "bc",           0},
    {"BackspaceOnEmptyLine",            "\b\b",                       "",             0},
    {"DelUnderCursor",                  "abc<Home><Del>",             "bc",           0},
    {"DelAtEnd",                        "abc<Del>",                   "abc",          3},
    {"LeftAtStart",                     "a<Left><Left>X",             "X",            1},
    {"CtrlBracketsMove",                "abc\x1d\x1d\x1cX",           "abX",          3},
    {"RightAtEndAddsBlank",             "ab<Right>c",                 "ab c",         4},
    {"EndAfterHome",                    "abc<Home><End>d",            "abcd",         4},
    {"CtrlKAndCtrlN",                   "abc\x0bX\x0eY",              "XbcY",         4},
    {"CtrlEndDeletesToEnd",             "abcdef<Home><Right><Right><CtrlEnd>", "ab",  2},
    {"CtrlEDeletesToEnd",               "abcdef\x0b\x1c\x05",         "a",            1},
    {"EscClears",                       "abc\x1b" "d",                "d",            1},
    {"CtrlUClears",                     "abc\x15",                    "",             0},
    {"TabFromIndex3",                   "abc\t",                      "abc     ",     8},
    {"TabFromIndex8",                   "abcdefgh\t",                 "abcdefgh        ", 16},
    {"TabOverwrites",                   "abcdefghij<Home>\t",         "        ij",   8},
    {"WordLeftOnce",                    "12.5 30<CtrlLeft>",          "12.5 30",      5},
    {"WordLeftTwice",                   "12.5 30<CtrlLeft>\x02",      "12.5 30",      3},
    {"WordLeftThrice",                  "12.5 30\x02\x02\x02",        "12.5 30",      0},
    {"WordRight",                       "12.5 30<Home><CtrlRight>",   "12.5 30",      3},
    {"WordRightToEnd",                  "12.5 30\x0b\x06\x06\x06\x06", "12.5 30",     7},
    {"CtrlLettersStoredAsCodes",        "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
                                        "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11},
    {"Code127IsACharacter",             "a\x7f",                      "a\x7f",        2},
    {"BellAndIgnoredKeysChangeNothing", "ab<Up><F1><AltEsc>\x07",     "ab",           2},
    {"BellKeyKeepsInsertMode",          "ab<Home><Ins><PgUp>X",       "Xab",          1},
};
// clang-format on

TEST_F(LineEditorTest, CommandsOnTheBuffer) {
  for (const CommandCase& c : kCommandCases) {
    SCOPED_TRACE(c.name);
    ClearScreen(console);
    Prompt("P>");
    ScriptedKeys script;
    script.Keys(c.keys).Enter();
    console.keys = &script;
    const LineBuffer line = LineEditor(console);
    EXPECT_EQ(Text(line), c.text);
    EXPECT_EQ(line.text[static_cast<std::size_t>(line.length)], 0);
    // The output position is where the cursor stood at Enter.
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(column(), 3 + c.cursor);
    // The screen shows the line, and nothing behind it.
    std::string shown = Text(line);
    EXPECT_EQ(Row(1), ("P>" + shown).substr(0, ("P>" + shown).find_last_not_of(' ') + 1));
    EXPECT_FALSE(console.screen.cursor_visible);
  }
}

TEST_F(LineEditorTest, KeysWithoutMeaningSoundTheBellOrNothing) {
  struct {
    platform::Key key;
    bool bell;
  } const cases[] = {
      {{0, scan::kUp}, true},
      {{0, scan::kDown}, true},
      {{0, scan::kPgUp}, true},
      {{0, scan::kPgDn}, true},
      {{0, scan::kCtrlHome}, true},
      {{0, scan::kCtrlPgDn}, true},
      {{0, scan::kCtrlPgUp}, true},
      {{0, scan::kShiftTab}, true},
      {{0, scan::kCtrl2}, true},
      {{0, scan::kCtrlPrtSc}, true},
      {{0, 30}, true} /* Alt+A */,
      {{0, 50}, true} /* Alt+M */,
      {{0, scan::kAlt1}, true},
      {{0, scan::kAltEquals}, true},
      {{0, scan::kShiftF1}, true},
      {{0, scan::kAltF12}, true},
      {{7, 0}, true},
      {{12, 0}, true},
      {{30, 0}, true},
      {{31, 0}, true},
      {platform::kBellRequestKey, true},
      {{0, scan::kF1}, false},
      {{0, scan::kF12}, false},
      {{0, scan::kAltEsc}, false},
      {{0, scan::kAltBackspace}, false},
      {{0, scan::kCtrlUp}, false},
      {{0, scan::kCtrlDown}, false},
      {{0, scan::kAltUp}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key.character) + "/" + std::to_string(c.key.scan));
    ScriptedKeys script;
    script.Type("ab").Press(c.key).Enter();
    console.keys = &script;
    const int beeps = display.beeps;
    EXPECT_EQ(Text(LineEditor(console)), "ab");
    EXPECT_EQ(display.beeps - beeps, c.bell ? 1 : 0);
    WriteChar(console, 13);
  }
}

TEST_F(LineEditorTest, CtrlTFlipsTheKeyLineFlag) {
  keys.Type("\x14").Enter();
  const bool before = console.key_line_shown;
  LineEditor(console);
  EXPECT_NE(console.key_line_shown, before);
}

TEST(KeyTableTest, EveryControlCodeHasItsMeaning) {
  // Codes that stand for themselves in the line, and the commands with "off".
  for (int code : {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
    EXPECT_EQ(TranslateKey({static_cast<std::uint8_t>(code), 0}).kind, KeyKind::Character) << code;
  }
  for (int code = 32; code < 256; ++code) {
    const KeyMeaning meaning = TranslateKey({static_cast<std::uint8_t>(code), 0});
    EXPECT_EQ(meaning.kind, KeyKind::Character);
    EXPECT_EQ(meaning.character, code);
  }
  struct {
    int code;
    EditCommand command;
    bool off;
  } const commands[] = {
      {13, EditCommand::AcceptLine, true},     {8, EditCommand::DeleteLeft, false},
      {29, EditCommand::MoveLeft, true},       {28, EditCommand::MoveRight, true},
      {11, EditCommand::MoveHome, true},       {14, EditCommand::MoveEnd, true},
      {2, EditCommand::WordLeft, true},        {6, EditCommand::WordRight, true},
      {5, EditCommand::DeleteToEnd, true},     {27, EditCommand::ClearLine, true},
      {21, EditCommand::ClearLine, true},      {18, EditCommand::ToggleInsert, false},
      {9, EditCommand::TabFill, false},        {10, EditCommand::NoAction, true},
      {20, EditCommand::ToggleKeyLine, false}, {3, EditCommand::UserBreak, true},
  };
  for (const auto& c : commands) {
    const KeyMeaning meaning = TranslateKey({static_cast<std::uint8_t>(c.code), 0});
    EXPECT_EQ(meaning, (KeyMeaning{KeyKind::Command, c.command, c.off, 0})) << c.code;
  }
  EXPECT_EQ(TranslateKey(platform::kBreakKey),
            (KeyMeaning{KeyKind::Command, EditCommand::UserBreak, true, 0}));
  EXPECT_EQ(TranslateKey({0, scan::kDel}).command, EditCommand::DeleteUnder);
  EXPECT_FALSE(TranslateKey({0, scan::kDel}).insert_off);
  EXPECT_EQ(TranslateKey({0, scan::kCtrlEnd}).command, EditCommand::DeleteToEnd);
}

// ==== Batches at the 255 limit ====

TEST_F(LineEditorTest, TypingFillsTheLineAndTheNextCharacterBeeps) {
  keys.Type(std::string(255, 'a')).Pause().Type("b").Pause().Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(line.length, 255);
  EXPECT_EQ(Text(line), std::string(255, 'a'));
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(LineEditorTest, BatchBeyondTheLimitIsDiscardedWhole) {
  keys.Type(std::string(250, 'a')).Pause().Type("bbbbbbbbbb").Pause().Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(Text(line), std::string(250, 'a'));
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(LineEditorTest, OverwriteInAFullLineStillReplaces) {
  keys.Type(std::string(255, 'a')).Pause().Extended(scan::kHome).Type("XY").Pause().Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(Text(line), "XY" + std::string(253, 'a'));
  EXPECT_EQ(display.beeps, 0);
}

TEST_F(LineEditorTest, OverwriteNearTheEndCountsOnlyTheGrowth) {
  // p = 250 of 253: three codes replace, two more grow the line to 255.
  keys.Type(std::string(253, 'a')).Pause();
  for (int i = 0; i < 3; ++i) keys.Extended(scan::kLeft);
  keys.Type("bcdef").Pause().Enter();
  EXPECT_EQ(Text(LineEditor(console)), std::string(250, 'a') + "bcdef");
  EXPECT_EQ(display.beeps, 0);
}

TEST_F(LineEditorTest, RightArrowBlankGoesWithItsBatch) {
  // At 255, the blank of the Right arrow beeps.
  keys.Type(std::string(255, 'a')).Pause().Extended(scan::kRight).Pause().Enter();
  EXPECT_EQ(LineEditor(console).length, 255);
  EXPECT_EQ(display.beeps, 1);
  // At 254, the blank and the character typed right after it are one batch
  // of two, discarded together.
  WriteChar(console, 13);
  keys.Type(std::string(254, 'a')).Pause().Extended(scan::kRight).Type("x").Pause().Enter();
  EXPECT_EQ(LineEditor(console).length, 254);
  EXPECT_EQ(display.beeps, 2);
}

TEST_F(LineEditorTest, TabBeyondTheLimitBeeps) {
  keys.Type(std::string(250, 'a')).Pause().Type("\t").Pause().Enter();  // 6 blanks: 256
  EXPECT_EQ(LineEditor(console).length, 250);
  EXPECT_EQ(display.beeps, 1);
}

TEST_F(LineEditorTest, FastTypingGoesInBatchesOfSixteen) {
  // Without pauses, the batches of 16 are applied as they fill: the 16th
  // batch would make 256 and is discarded whole.
  keys.Type(std::string(256, 'a')).Enter();
  EXPECT_EQ(LineEditor(console).length, 240);
  EXPECT_EQ(display.beeps, 1);
}

// ==== Display over several rows ====

TEST_F(LineEditorTest, LineEndingInTheLastColumnMovesTheCursorDown) {
  Prompt(std::string(25, 'p'));
  keys.Type(std::string(55, 'x')).Pause();
  ScriptedKeys& k = keys;
  k.Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(line.length, 55);
  EXPECT_EQ(Row(1), std::string(25, 'p') + std::string(55, 'x'));
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(row(), 2);
  EXPECT_EQ(column(), 1);
}

TEST_F(LineEditorTest, LastColumnOnTheBottomRowScrolls) {
  SetCursor(console, 24, 1);
  Prompt(std::string(25, 'p'));
  keys.Type(std::string(55, 'x')).Pause().Enter();
  LineEditor(console);
  EXPECT_EQ(Row(23), std::string(25, 'p') + std::string(55, 'x'));
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
}

TEST_F(LineEditorTest, PromptEndingInTheLastColumnStartsTheLineBelow) {
  Prompt(std::string(80, 'p'));
  keys.Type("12").Pause().Enter();
  LineEditor(console);
  EXPECT_EQ(Row(2), "12");
}

TEST_F(LineEditorTest, EscOnATwoRowLineBlanksBothRows) {
  Prompt(std::string(25, 'p'));
  keys.Type(std::string(70, 'x')).Pause().Extended(scan::kLeft).Type("\x1b").Pause().Enter();
  LineEditor(console);
  EXPECT_EQ(Row(1), std::string(25, 'p'));
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 26);
}

TEST_F(LineEditorTest, EditsAcrossTheRowBoundary) {
  // Insert at the start of a line that wraps: the tail moves over the edge.
  Prompt(std::string(75, 'p'));
  keys.Type("abcdefghij").Pause().Extended(scan::kHome).Extended(scan::kIns).Type("XY").Pause();
  keys.Extended(scan::kEnd).Type("\b\b\b").Pause().Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(Text(line), "XYabcdefg");
  EXPECT_EQ(Row(1), std::string(75, 'p') + "XYabc");
  EXPECT_EQ(Row(2), "defg");
  EXPECT_EQ(row(), 2);
  EXPECT_EQ(column(), 5);
}

TEST_F(LineEditorTest, AcceptKeepsTheCursorRowOfAMultiRowLine) {
  Prompt(std::string(25, 'p'));
  keys.Type(std::string(100, 'x')).Pause().Extended(scan::kHome).Pause().Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(line.length, 100);
  EXPECT_EQ(Row(2), std::string(45, 'x'));
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 26);
}

TEST_F(LineEditorTest, HomeAfterScrollingReturnsToTheLineStart) {
  SetCursor(console, 24, 1);
  Prompt(std::string(25, 'p'));
  keys.Type(std::string(200, 'x')).Pause().Extended(scan::kHome).Type("A").Pause().Enter();
  LineEditor(console);
  // 25 + 200 = 225 cells: rows 22 to 24 after two scrolls.
  EXPECT_EQ(Row(22), std::string(25, 'p') + "A" + std::string(54, 'x'));
  EXPECT_EQ(Row(24), std::string(65, 'x'));
  EXPECT_EQ(row(), 22);
  EXPECT_EQ(column(), 27);
}

TEST_F(LineEditorTest, CursorIsShownOnlyWhileWaitingInTheModesShape) {
  struct ShapeDisplay : testing::CountingDisplay {
    void Show(const TextScreen& screen) override {
      shapes += !screen.cursor_visible                      ? 'h'
                : screen.cursor_shape == CursorShape::Block ? 'B'
                                                            : 'U';
    }
    std::string shapes;
  } shapes;
  console.display = &shapes;
  keys.Type("a").Pause().Extended(scan::kIns).Pause().Type("b").Pause().Enter();
  LineEditor(console);
  EXPECT_EQ(shapes.shapes, "UBB");
  EXPECT_FALSE(console.screen.cursor_visible);
}

// ==== The break and the end of input ====

TEST_F(LineEditorTest, BreakRewritesToTheEndOfTheText) {
  for (platform::Key key : {platform::Key{3, 0}, platform::kBreakKey}) {
    ClearScreen(console);
    Prompt("P>");
    ScriptedKeys script;
    script.Type("12").Pause().Extended(scan::kHome).Press(key);
    console.keys = &script;
    EXPECT_THROW(LineEditor(console), BreakRequested);
    EXPECT_EQ(Row(1), "P>12");
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(column(), 5);
  }
}

TEST_F(LineEditorTest, EndOfInputAppliesTheBatchMovesToTheEndAndRaises62) {
  console.stdin_redirected = true;
  Prompt("P>");
  keys.Type("12345").Extended(scan::kLeft).Extended(scan::kLeft).Type("x");
  try {
    LineEditor(console);
    FAIL() << "no error raised";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, kInputPastEndOfFile);
  }
  EXPECT_EQ(Row(1), "P>123x5");
  EXPECT_EQ(column(), 8);
}

// ==== Redirection ====

TEST_F(LineEditorTest, RedirectedInputAppliesBatchesOnlyAtSixteenOrAnotherKey) {
  // 248 codes, a pause, 8 more: typed, the pause applies the first 8 of the
  // last batch and only the 8 after it are discarded; redirected, the pause
  // does nothing and the whole 16th batch goes.
  for (bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "redirected" : "typed");
    ClearScreen(console);
    console.stdin_redirected = redirected;
    const int beeps = display.beeps;
    keys.Type(std::string(248, 'a')).Pause().Type(std::string(8, 'b')).Enter();
    EXPECT_EQ(LineEditor(console).length, redirected ? 240 : 248);
    EXPECT_EQ(display.beeps - beeps, 1);
  }
}

TEST_F(LineEditorTest, RedirectedOutputReceivesTheWholeLineOnce) {
  console.stdout_redirected = true;
  keys.Type("12345")
      .Pause()
      .Extended(scan::kHome)
      .Extended(scan::kRight)
      .Type("\a")
      .Pause()
      .Enter();
  const LineBuffer line = LineEditor(console);
  EXPECT_EQ(Text(line), "12345");
  // The bell (Ctrl+G) as byte 7, then the line at Enter, cursor anywhere.
  EXPECT_EQ(output.text, "\a12345");
  // The echo is on the screen, the output position where the cursor stood.
  EXPECT_EQ(Row(1), "12345");
  EXPECT_EQ(column(), 2);
}

TEST_F(LineEditorTest, BothRedirectedShowsNothing) {
  console.stdin_redirected = true;
  console.stdout_redirected = true;
  Prompt("");
  keys.Type("12\x01").Extended(scan::kHome).Type("9").Enter();
  EXPECT_EQ(Text(LineEditor(console)), "92\x01");
  EXPECT_EQ(output.text, "92\x01");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 1);
}

}  // namespace
}  // namespace veldanor
