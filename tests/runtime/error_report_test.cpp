// The error report, the exit prompt, the break stop and the exit statuses,
// on fake consoles: byte-exact with standard output redirected, cell by cell
// on the screen model.
#include "runtime/error_report.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "console/text_screen.h"
#include "runtime/fakes.h"
#include "runtime/message_table.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

using testing::CapturedOutput;
using testing::RowText;
using testing::ScriptedKeys;

// Fixture for state that outlives a single test: the pending error code, the error location, the
// frame console and the fatal and break handlers. Each test starts with code 0 and location
// 1A2B:00C4, the address the expected reports below spell out, and registers the console or
// handlers it needs.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pending_error_code = 0;
    SetErrorLocation({0x1A2B, 0x00C4});
  }
  void TearDown() override {
    // The registered consoles are locals of the test bodies and are gone by now, so the pointer
    // must be cleared before the next test runs.
    SetFrameConsole(nullptr);
    SetFatalErrorHandler(nullptr);
    SetBreakHandler(nullptr);
    pending_error_code = 0;
  }
  // Runs `body`, which must end the program, and returns the exit status.
  template <typename Body>
  int StatusOf(Body body) {
    // Ending the program shows up here as a thrown ProcessExit, which carries the status out of
    // the body. Any other exception passes through and fails the test.
    try {
      body();
    } catch (const ProcessExit& exit) {
      return exit.status;
    }
    // ADD_FAILURE records the failure and carries on; the ASSERT macros cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "did not end";
    return -1;
  }
};

TEST_F(FrameTest, ReportBytesWithStandardOutputRedirected) {
  // The codes 93FFh/9400h and 97FFh/9800h stand on either side of the two limits. "errormodule" is
  // the exact text expected: without " in " nothing separates the message from "module ". Code 200
  // has no text of its own but still gets the location.
  const struct {
    MessageCode code;
    const char* bytes;
  } cases[] = {
      {6, "\r\nOverflow in module VELDANOR at address 1A2B:00C4\r\n"},
      {62, "\r\nInput past end of file in module VELDANOR at address 1A2B:00C4\r\n"},
      {200, "\r\nUnprintable error in module VELDANOR at address 1A2B:00C4\r\n"},
      {0x800D, "\r\n*Break* in module VELDANOR at address 1A2B:00C4\r\n"},
      // " in " only below 9400h; from 9800h on, no module and no location.
      {0x93FF, "\r\nUnprintable error in module VELDANOR at address 1A2B:00C4\r\n"},
      {0x9400, "\r\nUnprintable errormodule VELDANOR at address 1A2B:00C4\r\n"},
      {0x97FF, "\r\nUnprintable errormodule VELDANOR at address 1A2B:00C4\r\n"},
      {0x9800, "\r\nUnprintable error\r\n"},
      {kRequiresNewerSystem, "\r\nRequires DOS 2.10 or later\r\n"},
      {kInitializationError, "\r\nError during run-time initialization\r\n"},
      {kOutOfMemory, "\r\nOut of memory\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh output for each case, so that the comparison covers one report from its leading line
    // end to its last.
    CapturedOutput output;
    Console console = testing::RedirectedConsole(output);
    WriteErrorReport(console, c.code, CurrentErrorLocation());
    EXPECT_EQ(output.text, c.bytes);
  }
}

TEST_F(FrameTest, LocationIsFourCapitalHexDigitsEach) {
  CapturedOutput output;
  Console console = testing::RedirectedConsole(output);
  // 000F needs its leading zeros and ABCD its capitals. The location is passed in directly and
  // differs from the fixture's, so the report must use its argument.
  WriteErrorReport(console, 6, {0x000F, 0xABCD});
  EXPECT_NE(output.text.find(" at address 000F:ABCD\r\n"), std::string::npos) << output.text;
}

TEST_F(FrameTest, FatalHandlerRecordsCodeResetsNumbersReportsAndFails) {
  CapturedOutput output;
  Console console = testing::RedirectedConsole(output);
  SetFrameConsole(&console);
  SetFatalErrorHandler(ReportRunTimeError);
  std::fesetround(FE_UPWARD);  // as a failing step might leave it
  // The raise reaches ReportRunTimeError through the registered handler, and that ends the program
  // with the failure status.
  EXPECT_EQ(StatusOf([] { RaiseRunTimeError(kOverflow); }), kExitFailed);
  EXPECT_EQ(pending_error_code, kOverflow);
  // Rounding belongs to the thread, so a mode left upward would also reach the tests that run
  // later.
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(output.text, "\r\nOverflow in module VELDANOR at address 1A2B:00C4\r\n");
}

TEST_F(FrameTest, ErrorHookStillTakesPrecedence) {
  CapturedOutput output;
  Console console = testing::RedirectedConsole(output);
  SetFrameConsole(&console);
  SetFatalErrorHandler(ReportRunTimeError);
  // The hook throws before the fatal handler gets its turn. The code still at 0 and the empty
  // output below show that the handler did not run.
  ErrorHookScope hook([](MessageCode code) { throw RunTimeError{code}; });
  EXPECT_THROW(RaiseRunTimeError(kTypeMismatch), RunTimeError);
  EXPECT_EQ(pending_error_code, 0);
  EXPECT_EQ(output.text, "");
}

// The report on the screen: new row, cells keep their attribute (7 from the
// clearing) although colour 9 is current, cursor at the start of the row below.
TEST_F(FrameTest, ReportOnScreenKeepsCellAttributes) {
  Console console = testing::ScreenConsole();
  ClearScreen(console);
  SetCursor(console, 13, 1);
  SetColor(console, Given(9));
  WriteErrorReport(console, 6, {0x0001, 0x0F20});
  const std::string row = "Overflow in module VELDANOR at address 0001:0F20";
  EXPECT_EQ(RowText(console, 14), row);
  // The text takes 48 columns; the loop goes on to 80 to cover the blank cells behind it as well.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(console.screen.Cell(14, column).attribute, 7) << column;
  }
  EXPECT_EQ(console.screen.cursor_row, 15);
  EXPECT_EQ(console.screen.cursor_column, 1);
}

TEST_F(FrameTest, ReportOnBottomRowScrollsTheTextArea) {
  Console console = testing::ScreenConsole();
  ClearScreen(console);
  // Row 24 is the last of the text area, so both line ends of the report scroll: the first makes
  // room for the text on row 24, the second moves it up to row 23.
  SetCursor(console, 24, 5);
  WriteErrorReport(console, 6, {});
  EXPECT_EQ(RowText(console, 23), "Overflow in module VELDANOR at address 0000:0000");
  EXPECT_EQ(console.screen.cursor_row, 24);
  EXPECT_EQ(console.screen.cursor_column, 1);
}

TEST_F(FrameTest, ExitPromptSkippedWhenEitherStreamIsRedirected) {
  // The number is a pair of flags: 1 is standard output, 2 standard input, 3 both. 0 is left out
  // because the prompt does appear then.
  for (int redirected = 1; redirected <= 3; ++redirected) {
    CapturedOutput output;
    ScriptedKeys keys;
    // A key is ready, so a wrong read or discard would show in the counts.
    keys.waiting.push_back({'x', 0});
    Console console;
    console.output = &output;
    console.keys = &keys;
    console.stdout_redirected = redirected & 1;
    console.stdin_redirected = redirected & 2;
    ShowExitPrompt(console);
    EXPECT_EQ(output.text, "");
    EXPECT_EQ(keys.reads, 0);
    EXPECT_EQ(keys.discarded, 0);
  }
}

TEST_F(FrameTest, ExitPromptDiscardsEarlyKeysAndWaitsForOne) {
  ScriptedKeys keys;
  keys.waiting = {{'a', 0}, {13, 28}};  // typed before the prompt
  keys.later = {{3, 46}, {'b', 0}};     // Ctrl-C after it serves as the key
  testing::CountingDisplay display;
  Console console = testing::ScreenConsole();
  console.keys = &keys;
  console.display = &display;
  ClearScreen(console);
  SetCursor(console, 10, 1);
  ShowExitPrompt(console);
  // Both early keys are thrown away, then a single read takes Ctrl-C, and 'b' stays in the script.
  EXPECT_EQ(keys.discarded, 2);
  EXPECT_EQ(keys.reads, 1);
  EXPECT_EQ(keys.later.size(), 1u);
  EXPECT_EQ(RowText(console, 10), "");
  EXPECT_EQ(RowText(console, 11), "Hit any key to return to system");
  EXPECT_EQ(console.screen.cursor_row, 12);
  EXPECT_EQ(console.screen.cursor_column, 1);
  EXPECT_GE(display.shows, 1);  // shown before the wait
}

TEST_F(FrameTest, ExitPromptEndsWhenInputEnds) {
  ScriptedKeys keys;  // no key will ever come
  Console console = testing::ScreenConsole();
  console.keys = &keys;
  ShowExitPrompt(console);
  // One read that brings no key must end the wait; a loop until a key came would never finish.
  EXPECT_EQ(keys.reads, 1);
}

TEST_F(FrameTest, ShutDownShowsPromptOnlyForErrorsAndBreak) {
  // Out of memory is an error too, yet it ends without the prompt.
  const struct {
    MessageCode pending;
    bool prompt;
  } cases[] = {{0, false}, {6, true}, {kBreakMessage, true}, {kOutOfMemory, false}};
  for (const auto& c : cases) {
    ScriptedKeys keys;
    Console console = testing::ScreenConsole();
    console.keys = &keys;
    SetFrameConsole(&console);
    pending_error_code = c.pending;
    // 7 is an arbitrary status, to show that it is passed through unchanged.
    EXPECT_EQ(StatusOf([] { ShutDown(7); }), 7);
    // No keys are scripted, so a prompt shows itself as exactly one read that finds the input
    // ended.
    EXPECT_EQ(keys.reads, c.prompt ? 1 : 0) << std::hex << c.pending;
  }
}

TEST_F(FrameTest, EndProgramEndsWithZeroAndWritesNothing) {
  CapturedOutput output;
  Console console = testing::RedirectedConsole(output);
  SetFrameConsole(&console);
  // Code 6 would bring up the prompt in ShutDown; EndProgram has to clear it first.
  pending_error_code = 6;
  EXPECT_EQ(StatusOf([] { EndProgram(); }), kExitNormal);
  EXPECT_EQ(pending_error_code, 0);
  EXPECT_EQ(output.text, "");
}

TEST_F(FrameTest, BreakStopRightBehindTypedTextThenPrompt) {
  ScriptedKeys keys;
  // '7' is typed before the break and must not answer the prompt; the blank that comes later does.
  keys.waiting = {{'7', 0}};
  keys.later = {{' ', 0}};
  Console console = testing::ScreenConsole();
  console.keys = &keys;
  SetFrameConsole(&console);
  SetBreakHandler(BreakStop);
  ClearScreen(console);
  SetCursor(console, 9, 1);
  SetColor(console, Given(14));
  for (char c : std::string_view("          Ore .......... 12"))
    WriteChar(console, static_cast<std::uint8_t>(c));
  EXPECT_EQ(StatusOf([&] { RaiseBreak(console); }), kExitFailed);
  EXPECT_EQ(pending_error_code, kBreakMessage);
  EXPECT_EQ(RowText(console, 9), "          Ore .......... 12*Break*");
  // The typed text fills columns 1 to 27, so column 28 holds the first "*" of "*Break*". It has
  // attribute 7 although colour 14 is current.
  EXPECT_EQ(console.screen.Cell(9, 28).attribute, 7);  // keeps the cleared cell's colour
  EXPECT_EQ(RowText(console, 10), "Hit any key to return to system");
  EXPECT_EQ(console.screen.cursor_row, 11);
  EXPECT_GE(keys.discarded, 1);
}

// Redirected standard output: "*Break*" directly behind what was written,
// no line end, no exit prompt.
TEST_F(FrameTest, BreakStopRedirected) {
  CapturedOutput output;
  ScriptedKeys keys;
  Console console = testing::RedirectedConsole(output);
  console.keys = &keys;
  SetFrameConsole(&console);
  // Stands for text already written, so the comparison shows that no line end comes before
  // "*Break*".
  output.text = "          Ore .......... ";
  EXPECT_EQ(StatusOf([&] { BreakStop(console); }), kExitFailed);
  EXPECT_EQ(output.text, "          Ore .......... *Break*");
  EXPECT_EQ(keys.reads, 0);
}

TEST_F(FrameTest, StartUpFailureFormAndStatus) {
  const struct {
    MessageCode code;
    const char* bytes;
  } cases[] = {
      {kRequiresNewerSystem, "\r\nRequires DOS 2.10 or later\r\n"},
      {kInitializationError, "\r\nError during run-time initialization\r\n"},
      {kOutOfMemory, "\r\nOut of memory\r\n"},
  };
  for (const auto& c : cases) {
    // A console exists and is not redirected: still no exit prompt, no key wait.
    ScriptedKeys keys;
    keys.waiting.push_back({'x', 0});
    Console console = testing::ScreenConsole();
    console.keys = &keys;
    SetFrameConsole(&console);
    CapturedOutput output;
    // The report goes to the output passed in, not to the registered console, which must stay as
    // it was.
    EXPECT_EQ(StatusOf([&] { FailStartUp(output, c.code); }), kExitFailed);
    EXPECT_EQ(output.text, c.bytes);
    EXPECT_EQ(pending_error_code, c.code);
    EXPECT_EQ(keys.reads, 0);
    EXPECT_EQ(keys.discarded, 0);
    EXPECT_FALSE(console.state.set_up);  // the screen was not touched
  }
}

}  // namespace
}  // namespace veldanor
