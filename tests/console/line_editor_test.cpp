// The line editor against a scripted key source: every command of the key
// table on the buffer, InsertMode, the batch rules at the 255 limit, the
// display over several rows, and the redirection rules.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/fakes.h"
#include "console/ports.h"
#include "console/scripted_console.h"
#include "console/text_screen.h"
#include "errors/message_table.h"
#include "errors/raised_error.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

using testkit::ScriptedKeys;

std::string Text(const LineBuffer& line) {
  return std::string(reinterpret_cast<const char*>(line.text.data()),
                     static_cast<std::size_t>(line.length));
}

class LineEditorTest : public testkit::ScriptedConsoleTest {
 protected:
  // Writes a prompt through WriteChar, as the number input does.
  void Prompt(const std::string& text) {
    for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
  }
  int row() const { return console.screen.cursor_row; }
  int column() const { return console.screen.cursor_column; }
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
    Key key;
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
      {kBellRequestKey, true},
      {{0, scan::kF1}, false},
      {{0, scan::kF12}, false},
      {{0, scan::kAltEsc}, false},
      {{0, scan::kAltBackspace}, false},
      {{20, 0}, false} /* Ctrl+T: the key line, which nothing shows */,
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
  struct ShapeDisplay : testkit::CountingDisplay {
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

// ==== Random editing against a model of the line ====

// The line as the key table and the batch rules make it, kept without any
// screen: the text, the cursor index, the mode, the pending batch and the
// bells. Its keys are named by what they mean, not looked up in the editor's
// table.
struct LineModel {
  enum class Meaning {
    Character,
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    DeleteToEnd,
    Clear,
    DeleteLeft,
    DeleteUnder,
    Insert,
    Tab,
    NoAction,
    KeyLine,
    Bell,
    Function,
    Ignored,
  };

  std::string text;
  int p = 0;
  bool insert = false;
  std::string batch;
  int bells = 0;
  bool redirected = false;
  int reach = 0;  // the furthest index written or stood on so far

  void Reached() { reach = std::max({reach, p, L() - 1}); }

  static bool IsWord(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  int L() const { return static_cast<int>(text.size()); }

  void Apply(const std::string& codes) {
    const int n = static_cast<int>(codes.size());
    if (n == 0) return;
    if (insert) {
      if (L() + n > 255) {
        ++bells;
        return;
      }
      text.insert(static_cast<std::size_t>(p), codes);
    } else {
      const int growth = n - (L() - p);
      if (growth > 0 && L() + growth > 255) {
        ++bells;
        return;
      }
      text.replace(static_cast<std::size_t>(p), static_cast<std::size_t>(std::min(n, L() - p)),
                   codes);
    }
    p += n;
    Reached();
  }
  void ApplyBatch() {
    const std::string codes = batch;
    batch.clear();
    Apply(codes);
  }
  void Add(char c) {
    if (batch.size() == 16) ApplyBatch();
    batch += c;
  }
  void Pause() {
    if (!redirected) ApplyBatch();
  }
  void Key(Meaning meaning, char c) {
    using enum Meaning;
    switch (meaning) {
      case Character: Add(c); return;
      case Bell:
        ApplyBatch();
        ++bells;
        return;
      case Function: ApplyBatch(); return;
      case Ignored: return;
      default: break;
    }
    ApplyBatch();
    if (meaning != DeleteLeft && meaning != DeleteUnder && meaning != Insert && meaning != Tab &&
        meaning != KeyLine) {
      insert = false;
    }
    switch (meaning) {
      case Left: p = std::max(p - 1, 0); break;
      case Right:
        if (p < L()) {
          ++p;
        } else {
          Add(' ');
        }
        break;
      case Home: p = 0; break;
      case End: p = L(); break;
      case WordLeft:
        while (p > 0 && !IsWord(text[static_cast<std::size_t>(p - 1)])) --p;
        while (p > 0 && IsWord(text[static_cast<std::size_t>(p - 1)])) --p;
        break;
      case WordRight:
        while (p < L() && IsWord(text[static_cast<std::size_t>(p)])) ++p;
        while (p < L() && !IsWord(text[static_cast<std::size_t>(p)])) ++p;
        break;
      case DeleteToEnd: text.resize(static_cast<std::size_t>(p)); break;
      case Clear:
        text.clear();
        p = 0;
        break;
      case DeleteLeft:
        if (p > 0) {
          text.erase(static_cast<std::size_t>(--p), 1);
        } else if (L() > 0) {
          text.erase(0, 1);
        }
        break;
      case DeleteUnder:
        if (p < L()) text.erase(static_cast<std::size_t>(p), 1);
        break;
      case Insert: insert = !insert; break;
      case Tab: Apply(std::string(static_cast<std::size_t>(8 - p % 8), ' ')); break;
      default: break;
    }
    Reached();
  }
};

// What the screen must show while the editor waits: the cells before the
// line as they were, the text from the line's start, blanks behind it, the
// cursor on index p, the shape of the mode. The text area has scrolled as far
// as the line needed: every index written or stood on had to be on screen.
struct Snapshot {
  std::string text;
  int p;
  bool insert;
  int scrolls;
};

class ModelCheckingDisplay : public testkit::CountingDisplay {
 public:
  void Show(const TextScreen& screen) override {
    ++shows;
    ASSERT_LT(next, expected.size()) << "a wait that the script has no pause for";
    const Snapshot& want = expected[next++];
    SCOPED_TRACE("wait " + std::to_string(next) + ", text \"" + want.text + "\", p " +
                 std::to_string(want.p));
    const int w = screen.width;
    ASSERT_EQ(static_cast<int>(screen.scroll_count - scrolls_before), want.scrolls);
    for (int row = screen.text_top; row <= screen.text_bottom; ++row) {
      for (int column = 1; column <= w; ++column) {
        const int offset = (row - 1 + want.scrolls) * w + column - 1;
        char expected_code = ' ';
        if (offset < start) {
          expected_code = static_cast<char>(before[static_cast<std::size_t>(offset)].code);
        } else if (offset - start < static_cast<int>(want.text.size())) {
          expected_code = want.text[static_cast<std::size_t>(offset - start)];
        }
        ASSERT_EQ(static_cast<char>(screen.Cell(row, column).code), expected_code)
            << "row " << row << " column " << column;
      }
    }
    const int cursor = start + want.p;
    EXPECT_EQ(screen.cursor_row, cursor / w + 1 - want.scrolls);
    EXPECT_EQ(screen.cursor_column, cursor % w + 1);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_EQ(screen.cursor_shape, want.insert ? CursorShape::Block : CursorShape::Underline);
  }

  std::vector<ScreenCell> before;  // the text area before the line, row by row
  std::uint64_t scrolls_before = 0;
  int start = 0;  // the offset of the line's first cell in `before`
  std::vector<Snapshot> expected;
  std::size_t next = 0;
};

TEST_F(LineEditorTest, RandomEditingShowsExactlyTheLineAndTheCursor) {
  using Meaning = LineModel::Meaning;
  struct KeyOf {
    Key key;
    Meaning meaning;
  };
  const KeyOf kKeys[] = {
      {{0, scan::kLeft}, Meaning::Left},
      {{29, 0}, Meaning::Left},
      {{0, scan::kRight}, Meaning::Right},
      {{28, 0}, Meaning::Right},
      {{0, scan::kHome}, Meaning::Home},
      {{11, 0}, Meaning::Home},
      {{0, scan::kEnd}, Meaning::End},
      {{14, 0}, Meaning::End},
      {{0, scan::kCtrlLeft}, Meaning::WordLeft},
      {{2, 0}, Meaning::WordLeft},
      {{0, scan::kCtrlRight}, Meaning::WordRight},
      {{6, 0}, Meaning::WordRight},
      {{0, scan::kCtrlEnd}, Meaning::DeleteToEnd},
      {{5, 0}, Meaning::DeleteToEnd},
      {{27, 0}, Meaning::Clear},
      {{21, 0}, Meaning::Clear},
      {{8, 0}, Meaning::DeleteLeft},
      {{0, scan::kDel}, Meaning::DeleteUnder},
      {{0, scan::kIns}, Meaning::Insert},
      {{18, 0}, Meaning::Insert},
      {{9, 0}, Meaning::Tab},
      {{10, 0}, Meaning::NoAction},
      {{20, 0}, Meaning::KeyLine},
      {{0, scan::kUp}, Meaning::Bell},
      {{7, 0}, Meaning::Bell},
      {{0, 30}, Meaning::Bell},
      {{0, scan::kF1}, Meaning::Function},
      {{0, scan::kAltEsc}, Meaning::Ignored},
  };
  static constexpr char kCharacters[] = "0123456789abcXYZ .,;-\x01\x7f\xb0";
  std::mt19937 random(1789);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  for (int run = 0; run < 400; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Console fresh;
    const int width = run % 3 == 2 ? 40 : 80;
    testkit::SetTerminalSize(fresh, width, 25);
    ModelCheckingDisplay display;
    testkit::StringStream out;
    ScriptedKeys script;
    fresh.display = &display;
    fresh.output = &out;
    fresh.keys = &script;
    LineModel model;
    model.redirected = fresh.stdin_redirected = run % 5 == 4;
    // Standard output redirected: the echo stays on the screen, the bells
    // and the accepted line go to the stream.
    fresh.stdout_redirected = run % 5 == 2;
    ClearScreen(fresh);

    // A prompt somewhere on the screen, maybe ending in the last column.
    const int prompt_row = 1 + pick(24);
    SetCursor(fresh, prompt_row, 1);
    const int prompt_length = pick(4) == 0 ? width * (1 + pick(2)) : pick(2 * width);
    for (int i = 0; i < prompt_length; ++i)
      WriteChar(fresh, static_cast<std::uint8_t>('A' + i % 26));
    const TextScreen& screen = fresh.screen;
    display.before.assign(&screen.Cell(1, 1), &screen.Cell(screen.text_bottom, 1) + width);
    display.scrolls_before = screen.scroll_count;
    display.start = (screen.cursor_row - 1) * width + screen.cursor_column - 1;

    // The text area scrolls as far as the line has reached below it.
    const auto scrolls = [&] {
      return std::max(0, (display.start + model.reach) / width + 1 - screen.text_bottom);
    };
    const auto snapshot = [&] {
      display.expected.push_back({model.text, model.p, model.insert, scrolls()});
    };
    script.Pause();
    snapshot();
    std::string typed = "|";  // the script, for a failure's trace
    const int steps = 20 + pick(120);
    bool paused = true;
    for (int step = 0; step < steps; ++step) {
      const int what = pick(100);
      if (what < 15 && !paused) {
        script.Pause();
        typed += "|";
        model.Pause();
        snapshot();
        paused = true;
        continue;
      }
      paused = false;
      if (what < 55) {
        // Characters, now and then a long run that reaches the limit.
        const int count = pick(8) == 0 ? 20 + pick(100) : 1 + pick(4);
        for (int i = 0; i < count; ++i) {
          const char c = kCharacters[pick(static_cast<int>(sizeof kCharacters) - 1)];
          script.Press({static_cast<std::uint8_t>(c), 0});
          typed += c;
          model.Key(Meaning::Character, c);
        }
      } else {
        const KeyOf& key = kKeys[pick(static_cast<int>(std::size(kKeys)))];
        script.Press(key.key);
        typed += "<" + std::to_string(key.key.character) + "/" + std::to_string(key.key.scan) + ">";
        model.Key(key.meaning, 0);
      }
    }
    script.Enter();
    model.ApplyBatch();  // Enter applies the batch like any command

    SCOPED_TRACE("prompt of " + std::to_string(prompt_length) + " from row " +
                 std::to_string(prompt_row) + ", keys " + typed);
    const LineBuffer line = LineEditor(fresh);
    EXPECT_EQ(display.next, display.expected.size());
    EXPECT_EQ(Text(line), model.text);
    if (fresh.stdout_redirected) {
      EXPECT_EQ(display.beeps, 0);
      EXPECT_EQ(out.text, std::string(static_cast<std::size_t>(model.bells), '\a') + model.text);
    } else {
      EXPECT_EQ(display.beeps, model.bells);
      EXPECT_EQ(out.text, "");
    }
    // The output position stays where the cursor stood at Enter.
    EXPECT_EQ(screen.cursor_row, (display.start + model.p) / width + 1 - scrolls());
    EXPECT_EQ(screen.cursor_column, (display.start + model.p) % width + 1);
    EXPECT_FALSE(screen.cursor_visible);
    if (::testing::Test::HasFailure()) break;
  }
}

// ==== The break and the end of input ====

TEST_F(LineEditorTest, BreakRewritesToTheEndOfTheText) {
  for (Key key : {Key{3, 0}, kBreakKey}) {
    ClearScreen(console);
    Prompt("P>");
    ScriptedKeys script;
    script.Type("12").Pause().Extended(scan::kHome).Press(key);
    console.keys = &script;
    EXPECT_EQ(testkit::RaisedError([&] { LineEditor(console); }), kBreakMessage);
    EXPECT_EQ(Row(1), "P>12");
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(column(), 5);
  }
}

TEST_F(LineEditorTest, EndOfInputAppliesTheBatchMovesToTheEndAndRaises62) {
  console.stdin_redirected = true;
  Prompt("P>");
  keys.Type("12345").Extended(scan::kLeft).Extended(scan::kLeft).Type("x");
  EXPECT_EQ(testkit::RaisedError([&] { LineEditor(console); }), kInputPastEndOfFile);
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
