/*
 * Ends a run and picks its exit status. A caught error enters at EndAfterError, which writes the
 * break message or the report and hands the code to ShutDown. There a nonzero code leads to
 * flushing, the exit prompt and the failed status, while kNoError returns at once.
 */
#include "runtime/termination.h"

#include <time.h>

#include <cerrno>

#include "console/console.h"
#include "console/number_environment.h"
#include "console/text_screen.h"
#include "errors/message_table.h"
#include "runtime/error_report.h"

namespace veldanor {
namespace {

long exit_prompt_pause_nanoseconds = kExitPromptPauseNanoseconds;

void Pause(long nanoseconds) {
  if (nanoseconds <= 0) return;
  // The nanosecond field must stay below one billion: 1,200,000,000 becomes 1 s and 200,000,000
  // ns.
  timespec left{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
  // A signal can cut the sleep short; the unslept time is then in left, so the total pause stays
  // the same.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

int EndAfterError(Console& console, const RunTimeError& error) {
  if (error.code == kBreakMessage) {
    if (console.keys != nullptr) console.keys->DiscardKeys();
    PrintMessage(console, kBreakMessage);
  } else {
    ResetNumberEnvironment();
    WriteErrorReport(console, error.code, CurrentErrorLocation());
  }
  return ShutDown(console, error.code);
}

int ShutDown(Console& console, MessageCode pending_error_code) {
  if (pending_error_code == kNoError) return kExitNormal;
  FlushDisplay(console);
  if (console.output != nullptr) console.output->Flush();
  ShowExitPrompt(console);
  return kExitFailed;
}

int EndProgram(Console& console) {
  return ShutDown(console, kNoError);
}

void ShowExitPrompt(Console& console) {
  if (console.stdin_redirected || console.stdout_redirected) return;
  WriteLineEnd(console);
  PrintMessage(console, kExitPrompt);
  FlushDisplay(console);
  Pause(exit_prompt_pause_nanoseconds);
  // Without a key source the prompt and pause still happen, but no key is awaited.
  if (console.keys != nullptr) {
    console.keys->DiscardKeys();
    // Any key serves, the break keys included; the end of input ends the wait too.
    console.keys->ReadKey();
  }
  WriteLineEnd(console);
  FlushDisplay(console);
}

void SetExitPromptPause(long nanoseconds) {
  exit_prompt_pause_nanoseconds = nanoseconds;
}

}  // namespace veldanor
