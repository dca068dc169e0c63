// The ways out of the program: the fatal handler, the exit prompt, the break
// stop, the start-up failure, ShutDown and EndProgram with their exit
// statuses, on fake consoles.
#include "runtime/frame/termination.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "console/text_screen.h"
#include "runtime/errors/message_table.h"
#include "runtime/fakes.h"

namespace veldanor {
namespace {

using testkit::RowText;
using testkit::ScriptedKeys;
using testkit::StringStream;

class TerminationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pending_error_code = 0;
    SetErrorLocation({0x1A2B, 0x00C4});
  }
  void TearDown() override {
    SetFatalErrorHandler(nullptr);
    SetBreakHandler(nullptr);
    pending_error_code = 0;
  }
  // Runs `body`, which must end the program, and returns the exit status.
  template <typename Body>
  int StatusOf(Body body) {
    try {
      body();
    } catch (const ProcessExit& exit) {
      return exit.status;
    }
    ADD_FAILURE() << "did not end";
    return -1;
  }
  testkit::NoExitPromptPause no_pause_;
};

TEST_F(TerminationTest, FatalHandlerRecordsCodeResetsNumbersReportsAndFails) {
  StringStream output;
  Console console = testkit::RedirectedConsole(output);
  EndHandlersGuard handlers(console);
  std::fesetround(FE_UPWARD);  // as a failing step might leave it
  EXPECT_EQ(StatusOf([] { RaiseRunTimeError(kOverflow); }), kExitFailed);
  EXPECT_EQ(pending_error_code, kOverflow);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(output.text, "\r\nOverflow in module VELDANOR at address 1A2B:00C4\r\n");
}

TEST_F(TerminationTest, ErrorHookStillTakesPrecedence) {
  StringStream output;
  Console console = testkit::RedirectedConsole(output);
  EndHandlersGuard handlers(console);
  ErrorHookScope hook([](MessageCode code) { throw RunTimeError{code}; });
  EXPECT_THROW(RaiseRunTimeError(kTypeMismatch), RunTimeError);
  EXPECT_EQ(pending_error_code, 0);
  EXPECT_EQ(output.text, "");
}

TEST_F(TerminationTest, ExitPromptSkippedWhenEitherStreamIsRedirected) {
  for (int redirected = 1; redirected <= 3; ++redirected) {
    StringStream output;
    ScriptedKeys keys;
    keys.Type("x");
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

TEST_F(TerminationTest, ExitPromptDiscardsEarlyKeysAndWaitsForOne) {
  ScriptedKeys keys;
  keys.Type("a").Press({13, 28});                 // typed before the prompt
  keys.Pause().Press({3, 46}).Pause().Type("b");  // Ctrl-C after it serves as the key
  testkit::CountingDisplay display;
  Console console = testkit::ScreenConsole();
  console.keys = &keys;
  console.display = &display;
  ClearScreen(console);
  SetCursor(console, 10, 1);
  ShowExitPrompt(console);
  EXPECT_EQ(keys.discarded, 2);
  EXPECT_EQ(keys.reads, 1);
  EXPECT_EQ(keys.KeysLeft(), 1u);
  EXPECT_EQ(RowText(console, 10), "");
  EXPECT_EQ(RowText(console, 11), "Hit any key to return to system");
  EXPECT_EQ(console.screen.cursor_row, 12);
  EXPECT_EQ(console.screen.cursor_column, 1);
  EXPECT_GE(display.shows, 1);  // shown before the wait
}

TEST_F(TerminationTest, ExitPromptEndsWhenInputEnds) {
  ScriptedKeys keys;  // no key will ever come
  Console console = testkit::ScreenConsole();
  console.keys = &keys;
  ShowExitPrompt(console);
  EXPECT_EQ(keys.reads, 1);
}

// A start-up failure never prompts, even with a console there: each of
// their codes is in the class at or above 9800h.
TEST_F(TerminationTest, ShutDownShowsPromptOnlyForErrorsAndBreak) {
  const struct {
    MessageCode pending;
    bool prompt;
  } cases[] = {
      {0, false},
      {6, true},
      {kUnprintableError, true},
      {kBreakMessage, true},
      {kRequiresNewerSystem, false},
      {kInitializationError, false},
      {kOutOfMemory, false},
  };
  for (const auto& c : cases) {
    ScriptedKeys keys;
    Console console = testkit::ScreenConsole();
    console.keys = &keys;
    pending_error_code = c.pending;
    EXPECT_EQ(StatusOf([&] { ShutDown(7, &console); }), 7);
    EXPECT_EQ(keys.reads, c.prompt ? 1 : 0) << std::hex << c.pending;
  }
}

// The orderly end unwinds nothing: it returns, with nothing pending.
TEST_F(TerminationTest, EndProgramReturnsWithNothingPendingAndWritesNothing) {
  StringStream output;
  Console console = testkit::RedirectedConsole(output);
  EndHandlersGuard handlers(console);
  pending_error_code = 6;
  EXPECT_NO_THROW(EndProgram());
  EXPECT_EQ(pending_error_code, 0);
  EXPECT_EQ(output.text, "");
}

// Every other end writes standard output out before anything is put back,
// the report and the start-up failure with it.
TEST_F(TerminationTest, EveryEndWritesOutStandardOutput) {
  {
    StringStream output;
    Console console = testkit::RedirectedConsole(output);
    EndHandlersGuard handlers(console);
    EXPECT_EQ(StatusOf([] { RaiseRunTimeError(kOverflow); }), kExitFailed);
    EXPECT_EQ(output.flushed, output.text.size());
    EXPECT_NE(output.text, "");
  }
  {
    StringStream output;
    EXPECT_EQ(StatusOf([&] { FailStartUp(output, kOutOfMemory); }), kExitFailed);
    EXPECT_EQ(output.flushed, output.text.size());
    EXPECT_EQ(output.text, "\r\nOut of memory\r\n");
  }
}

TEST_F(TerminationTest, BreakStopRightBehindTypedTextThenPrompt) {
  ScriptedKeys keys;
  keys.Type("7").Pause().Type(" ");
  Console console = testkit::ScreenConsole();
  console.keys = &keys;
  EndHandlersGuard handlers(console);
  ClearScreen(console);
  SetCursor(console, 9, 1);
  SetColor(console, Given(14));
  for (char c : std::string_view("          Ore .......... 12"))
    WriteChar(console, static_cast<std::uint8_t>(c));
  EXPECT_EQ(StatusOf([&] { RaiseBreak(); }), kExitFailed);
  EXPECT_EQ(pending_error_code, kBreakMessage);
  EXPECT_EQ(RowText(console, 9), "          Ore .......... 12*Break*");
  EXPECT_EQ(console.screen.Cell(9, 28).attribute, 7);  // keeps the cleared cell's colour
  EXPECT_EQ(RowText(console, 10), "Hit any key to return to system");
  EXPECT_EQ(console.screen.cursor_row, 11);
  EXPECT_GE(keys.discarded, 1);
}

// Redirected standard output: "*Break*" directly behind what was written,
// no line end, no exit prompt.
TEST_F(TerminationTest, BreakStopRedirected) {
  StringStream output;
  ScriptedKeys keys;
  Console console = testkit::RedirectedConsole(output);
  console.keys = &keys;
  output.text = "          Ore .......... ";
  EXPECT_EQ(StatusOf([&] { BreakStop(console); }), kExitFailed);
  EXPECT_EQ(output.text, "          Ore .......... *Break*");
  EXPECT_EQ(keys.reads, 0);
}

TEST_F(TerminationTest, StartUpFailureFormAndStatus) {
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
    keys.Type("x");
    Console console = testkit::ScreenConsole();
    console.keys = &keys;
    EndHandlersGuard handlers(console);
    StringStream output;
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
