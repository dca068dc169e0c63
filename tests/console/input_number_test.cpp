// The number request: prompt and flags, the carriage return after Enter, the
// redo rows for a bad field, and the byte-exact streams when redirected.
#include "console/input_number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/posix/posix_keyboard.h"

#include "console/scripted_console.h"
#include "console/text_screen.h"
#include "errors/message_table.h"
#include "errors/raised_error.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

using testkit::ScriptedKeys;

class InputNumberTest : public testkit::ScriptedConsoleTest {};

constexpr std::uint8_t kProgramFlags = NoQuestionMark;  // as the dialogue asks

TEST_F(InputNumberTest, AcceptedLineAndTheRowBelow) {
  const std::string prompt(25, 'p');
  keys.Type("12").Pause().Enter();
  EXPECT_EQ(InputNumber(console, prompt, kProgramFlags), 12.0f);
  EXPECT_EQ(Row(1), prompt + "12");
  EXPECT_EQ(console.screen.cursor_row, 2);
  EXPECT_EQ(console.screen.cursor_column, 1);
}

TEST_F(InputNumberTest, EmptyOrBlankLineIsZero) {
  keys.Enter().Type("   ").Enter();
  EXPECT_EQ(InputNumber(console, "A", kProgramFlags), 0.0f);
  EXPECT_EQ(InputNumber(console, "B", kProgramFlags), 0.0f);
  EXPECT_EQ(Row(1), "A");
  EXPECT_EQ(Row(2), "B");
}

TEST_F(InputNumberTest, QuestionMarkAndStayOnLine) {
  keys.Type("5").Enter().Type("6").Enter();
  EXPECT_EQ(InputNumber(console, "N", 0), 5.0f);
  EXPECT_EQ(InputNumber(console, "M", NoQuestionMark | StayOnLine), 6.0f);
  EXPECT_EQ(Row(1), "N? 5");
  EXPECT_EQ(Row(2), "M6");
  EXPECT_EQ(console.screen.cursor_row, 2);
  EXPECT_EQ(console.screen.cursor_column, 3);
}

TEST_F(InputNumberTest, PromptIsNotMovedToANewRow) {
  SetCursor(console, 1, 70);
  keys.Type("7").Enter();
  EXPECT_EQ(InputNumber(console, "0123456789ABCDEF", kProgramFlags), 7.0f);
  EXPECT_EQ(Row(1).substr(69), "0123456789A");
  EXPECT_EQ(Row(2), "BCDEF7");
}

TEST_F(InputNumberTest, BadLinesAreRedoneWithTheirRows) {
  struct {
    const char* line;
    const char* message;  // nullptr: no message row
  } const cases[] = {
      {"1,2", nullptr},          {"12a", nullptr},  {"1E39", "Overflow"}, {"1E400", "Overflow"},
      {"1.5%", "Type mismatch"}, {"\x01", nullptr},  // Ctrl+A stands in the line as code 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClearScreen(console);
    keys.Type(c.line).Enter().Type("5").Enter();
    EXPECT_EQ(InputNumber(console, "P>", kProgramFlags), 5.0f);
    int row = 1;
    EXPECT_EQ(Row(row++), std::string("P>") + c.line);
    EXPECT_EQ(Row(row++), "");
    if (c.message != nullptr) {
      EXPECT_EQ(Row(row++), c.message);
    }
    EXPECT_EQ(Row(row++), "Redo from start");
    EXPECT_EQ(Row(row++), "P>5");
    EXPECT_EQ(console.screen.cursor_row, row);
  }
}

TEST_F(InputNumberTest, RedoAnyNumberOfTimesScrollingAsNeeded) {
  for (int i = 0; i < 12; ++i) keys.Type("x").Enter();
  keys.Type("-7.5").Enter();
  EXPECT_EQ(InputNumber(console, "P>", kProgramFlags), -7.5f);
  // 12 redos of 3 rows each, then the accepted row: the screen scrolled.
  EXPECT_GT(console.screen.scroll_count, 0u);
  EXPECT_EQ(Row(20), "P>x");
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), "Redo from start");
  EXPECT_EQ(Row(23), "P>-7.5");
  EXPECT_EQ(Row(24), "");
}

TEST_F(InputNumberTest, BreakAndEndOfInputLeaveTheRequest) {
  keys.Type("12\x03");
  EXPECT_EQ(testkit::RaisedError([&] { InputNumber(console, "P>", kProgramFlags); }),
            kBreakMessage);
  console.stdin_redirected = true;
  keys.Type("34");
  EXPECT_EQ(testkit::RaisedError([&] { InputNumber(console, "Q>", kProgramFlags); }),
            kInputPastEndOfFile);
}

// ==== Redirected streams, byte-exact ====

TEST_F(InputNumberTest, RedirectedOutputStream) {
  console.stdout_redirected = true;
  keys.Type("1,2").Enter().Type("1E39").Enter().Type("12").Extended(71).Enter();
  EXPECT_EQ(InputNumber(console, "Ore: ", kProgramFlags), 12.0f);
  EXPECT_EQ(output.text,
            "Ore: 1,2\r\n\r\nRedo from start\r\n"
            "Ore: 1E39\r\n\r\nOverflow\r\nRedo from start\r\n"
            "Ore: 12\r\n");
  // The echo stays on the screen, each line on its own row.
  EXPECT_EQ(Row(1), "1,2");
  EXPECT_EQ(Row(2), "1E39");
  EXPECT_EQ(Row(3), "12");
  EXPECT_EQ(console.screen.cursor_row, 4);
}

// Every way a field fails, one line after another from redirected input:
// the stream holds each line's rows exactly, whichever step found the error.
TEST_F(InputNumberTest, RedirectedStreamOfManyRedoLines) {
  const struct {
    const char* line;
    const char* message;  // nullptr: no message row
  } cases[] = {
      {"1E39", "Overflow"},         // too large for binary32
      {"-3.5E38", "Overflow"},      // likewise, negative
      {"1E400", "Overflow"},        // too large for binary64
      {"1E400%", "Overflow"},       // the scaling fails before the suffix is read
      {"&H100000000", "Overflow"},  // radix digits beyond 32 bits
      {"1E39,", "Overflow"},        // converted before the terminator counts
      {"40000%", "Type mismatch"},  // out of the 16-bit range
      {"1E2%", "Type mismatch"},    // an exponent with "%"
      {"1.5&", "Type mismatch"},    // a point with "&"
      {"3000000000&", "Type mismatch"},
      {"&HFFFFFFFF&", "Type mismatch"},
      {"%", "Type mismatch"},  // no digit
      {"12a", nullptr},
      {"1,2", nullptr},
      {"&18", nullptr},
      {"1E38 x", nullptr},
  };
  console.stdin_redirected = true;
  console.stdout_redirected = true;
  std::string expected;
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      keys.Type(c.line).Type("\r");
      expected += std::string("N=") + c.line + "\r\n\r\n";
      if (c.message != nullptr) expected += std::string(c.message) + "\r\n";
      expected += "Redo from start\r\n";
    }
  }
  keys.Type("7\r");
  expected += "N=7\r\n";
  EXPECT_EQ(InputNumber(console, "N=", kProgramFlags), 7.0f);
  EXPECT_EQ(output.text, expected);
  EXPECT_EQ(console.stream_column, 1);
  // Neither stream is the console: the screen shows nothing of it.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "") << row;
}

TEST_F(InputNumberTest, RedirectedInputAndOutput) {
  console.stdin_redirected = true;
  console.stdout_redirected = true;
  // CR LF line ends: the LF is NoAction at the start of the next line.
  keys.Type("3\r\n4\r\n\x07");
  EXPECT_EQ(InputNumber(console, "A=", kProgramFlags), 3.0f);
  EXPECT_EQ(InputNumber(console, "B=", kProgramFlags), 4.0f);
  EXPECT_EQ(testkit::RaisedError([&] { InputNumber(console, "C=", kProgramFlags); }),
            kInputPastEndOfFile);
  // The partial line is not written; the bell is byte 7.
  EXPECT_EQ(output.text, "A=3\r\nB=4\r\nC=\a");
  EXPECT_EQ(Row(1), "");
}

TEST_F(InputNumberTest, RandomBytesOnRedirectedInputEndAtEndOfFileOrTheBreak) {
  // Random bytes (leaning to digits, line ends, 0, 3, 127, ESC and long runs
  // without a line end) from a real file: every run ends with "Input past
  // end of file" or the break, with well-formed output and a sane screen.
  std::mt19937 random(2024);
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE(run);
    std::string bytes;
    const int length = static_cast<int>(random() % 3000);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 100;
      bytes += pick < 40                   ? static_cast<char>('0' + random() % 10)
               : pick < 45                 ? '\r'
               : pick < 48                 ? '\n'
               : pick < 50                 ? '\0'
               : pick < 51                 ? '\x7f'
               : pick < 53                 ? '\x1b'
               : pick < 54 && run % 3 == 0 ? '\x03'
                                           : static_cast<char>(random() % 256);
    }
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::rewind(file);
    platform::StreamKeySource stream(fileno(file));

    Console fresh;
    testkit::SetTerminalSize(fresh, 80, 25);
    testkit::StringStream out;
    fresh.keys = &stream;
    fresh.output = &out;
    fresh.stdin_redirected = true;
    fresh.stdout_redirected = run % 2 == 0;
    ClearScreen(fresh);
    bool ended = false;
    for (int request = 0; request < 10000 && !ended; ++request) {
      try {
        InputNumber(fresh, "N=", NoQuestionMark);
      } catch (const RunTimeError& error) {
        EXPECT_TRUE(error.code == kInputPastEndOfFile || error.code == kBreakMessage) << error.code;
        ended = true;
      }
    }
    EXPECT_TRUE(ended);
    std::fclose(file);
    // The stream: no byte 0, every CR followed by LF.
    EXPECT_EQ(out.text.find('\0'), std::string::npos);
    for (std::size_t i = out.text.find('\r'); i != std::string::npos;
         i = out.text.find('\r', i + 1)) {
      ASSERT_LT(i + 1, out.text.size());
      EXPECT_EQ(out.text[i + 1], '\n');
    }
    EXPECT_GE(fresh.screen.cursor_row, 1);
    EXPECT_LE(fresh.screen.cursor_row, 24);
    EXPECT_LE(fresh.screen.cursor_column, 81);
  }
}

}  // namespace
}  // namespace veldanor
