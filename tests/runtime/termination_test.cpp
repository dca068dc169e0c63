// The end after a run-time error or the break: the report or "*Break*", the
// exit prompt and the exit status, on fake consoles.
#include "runtime/termination.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "console/text_screen.h"
#include "errors/message_table.h"
#include "runtime/fakes.h"

namespace veldanor {
namespace {

using testkit::RowText;
using testkit::ScriptedKeys;
using testkit::StringStream;

class TerminationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorLocation({0x1A2B, 0x00C4}); }
  testkit::NoExitPromptPause no_pause_;
};

TEST_F(TerminationTest, ErrorEndResetsNumbersReportsAndFails) {
  StringStream output;
  Console console = testkit::RedirectedConsole(output);
  std::fesetround(FE_UPWARD);  // as a failing step might leave it
  EXPECT_EQ(EndAfterError(console, RunTimeError{kOverflow}), kExitFailed);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(output.text, "\r\nOverflow in module VELDANOR at address 1A2B:00C4\r\n");
  // Written out before anything is put back.
  EXPECT_EQ(output.flushed, output.text.size());
}

// The orderly end shows no prompt and reads no key, even on the screen;
// a pending error or break shows it there.
TEST_F(TerminationTest, ShutDownPromptsOnlyWhenAnErrorIsPending) {
  for (const MessageCode pending : {kNoError, kOverflow, kBreakMessage}) {
    ScriptedKeys keys;
    keys.Pause().Type("x");
    Console console = testkit::ScreenConsole();
    console.keys = &keys;
    ClearScreen(console);
    const int status = pending == kNoError ? EndProgram(console) : ShutDown(console, pending);
    EXPECT_EQ(status, pending == kNoError ? kExitNormal : kExitFailed) << pending;
    EXPECT_EQ(keys.reads, pending == kNoError ? 0 : 1) << pending;
    EXPECT_EQ(RowText(console, 2), pending == kNoError ? "" : "Hit any key to return to system")
        << pending;
  }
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

// Every error and the break end with the exit prompt.
TEST_F(TerminationTest, ErrorsAndTheBreakEndWithThePrompt) {
  for (MessageCode code : {kOverflow, kInputPastEndOfFile, kUnprintableError, kBreakMessage}) {
    ScriptedKeys keys;
    Console console = testkit::ScreenConsole();
    console.keys = &keys;
    ClearScreen(console);
    EXPECT_EQ(EndAfterError(console, RunTimeError{code}), kExitFailed);
    EXPECT_EQ(keys.reads, 1) << std::hex << code;
    EXPECT_EQ(RowText(console, console.screen.cursor_row - 1), "Hit any key to return to system");
  }
}

TEST_F(TerminationTest, BreakRightBehindTypedTextThenPrompt) {
  ScriptedKeys keys;
  keys.Type("7").Pause().Type(" ");
  Console console = testkit::ScreenConsole();
  console.keys = &keys;
  ClearScreen(console);
  SetCursor(console, 9, 1);
  SetColor(console, Given(14));
  for (char c : std::string_view("          Ore .......... 12"))
    WriteChar(console, static_cast<std::uint8_t>(c));
  EXPECT_EQ(EndAfterError(console, RunTimeError{kBreakMessage}), kExitFailed);
  EXPECT_EQ(RowText(console, 9), "          Ore .......... 12*Break*");
  EXPECT_EQ(console.screen.Cell(9, 28).attribute, 7);  // keeps the cleared cell's colour
  EXPECT_EQ(RowText(console, 10), "Hit any key to return to system");
  EXPECT_EQ(console.screen.cursor_row, 11);
  EXPECT_GE(keys.discarded, 1);
}

// Redirected standard output: "*Break*" directly behind what was written,
// no line end, no exit prompt.
TEST_F(TerminationTest, BreakRedirected) {
  StringStream output;
  ScriptedKeys keys;
  Console console = testkit::RedirectedConsole(output);
  console.keys = &keys;
  output.text = "          Ore .......... ";
  EXPECT_EQ(EndAfterError(console, RunTimeError{kBreakMessage}), kExitFailed);
  EXPECT_EQ(output.text, "          Ore .......... *Break*");
  EXPECT_EQ(keys.reads, 0);
}

}  // namespace
}  // namespace veldanor
