// ShutDown and the ends that lead to it. The put-back itself lives in the
// start-up layers' destructors, which run while ProcessExit unwinds to the
// process entry, or as the entry returns after the orderly end.
#include "runtime/frame/termination.h"

#include <time.h>

#include <cerrno>

#include "console/console.h"
#include "console/number_environment.h"
#include "console/text_screen.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/error_report.h"

namespace veldanor {

MessageCode pending_error_code = 0;

namespace {

long exit_prompt_pause_nanoseconds = kExitPromptPauseNanoseconds;

void Pause(long nanoseconds) {
  if (nanoseconds <= 0) return;
  timespec left{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void ShutDown(int status, Console* console) {
  if (console != nullptr && console->output != nullptr) console->output->Flush();
  if (pending_error_code != 0 && pending_error_code < kStartUpFailureClass && console != nullptr) {
    ShowExitPrompt(*console);
  }
  throw ProcessExit{status};
}

void EndProgram() {
  pending_error_code = 0;
}

void ShowExitPrompt(Console& console) {
  if (console.stdin_redirected || console.stdout_redirected) return;
  WriteLineEnd(console);
  PrintMessage(console, kExitPrompt);
  FlushDisplay(console);
  Pause(exit_prompt_pause_nanoseconds);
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

void ReportRunTimeError(Console& console, MessageCode code) {
  pending_error_code = code;
  ResetNumberEnvironment();
  WriteErrorReport(console, code, CurrentErrorLocation());
  FlushDisplay(console);
  ShutDown(kExitFailed, &console);
}

void BreakStop(Console& console) {
  if (console.keys != nullptr) console.keys->DiscardKeys();
  pending_error_code = kBreakMessage;
  PrintMessage(console, kBreakMessage);
  FlushDisplay(console);
  ShutDown(kExitFailed, &console);
}

void FailStartUp(OutputStream& output, MessageCode code) {
  WriteStartUpFailure(output, code);
  pending_error_code = code;
  ShutDown(kExitFailed);
}

EndHandlersGuard::EndHandlersGuard(Console& console) {
  pending_error_code = 0;
  SetFatalErrorHandler([&console](MessageCode code) { ReportRunTimeError(console, code); });
  SetBreakHandler([&console] { BreakStop(console); });
}

EndHandlersGuard::~EndHandlersGuard() {
  SetBreakHandler(nullptr);
  SetFatalErrorHandler(nullptr);
}

}  // namespace veldanor
