// Every way out of the process: the orderly end EndProgram, the end after a
// run-time error report (ReportRunTimeError, the fatal handler), after the
// break (BreakStop, the break handler) and after a start-up failure
// (FailStartUp). The orderly end returns through the dialogue to the process
// entry, which ends the run with status 0; the others finish in ShutDown,
// which writes out standard output, shows the exit prompt when an error or
// a break is ending the run, then unwinds to the process entry with
// ProcessExit. Either way the start-up layers put themselves back, the last
// installed first.
#pragma once

#include "console/ports.h"
#include "runtime/errors/run_time_error.h"

namespace veldanor {

struct Console;

// The message code of the error or break that is ending the program; 0 while
// the program runs and when it ends in order. 9800h and above: a start-up
// failure, ending before the console was set up. (A declaration: the
// definition in termination.cpp is constant-initialized, whatever clang-tidy
// guesses of a header's extern variable when it reads the page's entry.)
extern MessageCode pending_error_code;  // NOLINT(bugprone-dynamic-static-initializers)

// Exit statuses: the orderly end, and a run ended by an error report, a
// start-up failure or the break. A fatal signal n ends with 128 + n.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailed = 1;

// Thrown by ShutDown and caught by the process entry outside every start-up
// layer; the entry returns `status`.
struct ProcessExit {
  int status;
};

// Termination: standard output written out (console->output, while the
// signal layer still turns a failed write into an error rather than a
// signal), the exit prompt on `console` when pending_error_code is not 0
// (and below 9800h), then ProcessExit{status}. console is nullptr when the
// run ends before the console exists (or with nothing to prompt for). Never
// returns.
[[noreturn]] void ShutDown(int status, Console* console = nullptr);

// The orderly end that closes the dialogue: pending_error_code 0. Writes
// nothing and waits for nothing. It returns, and the dialogue returns to
// the process entry, which ends the run in order with status 0 (no
// exception unwinds the ordinary end).
void EndProgram();

// "Hit any key to return to system" and the wait for one key: line end, the
// prompt, a pause of about 0.2 s, every waiting key discarded, one key read
// (any key, the break keys included; the end of input ends the wait too),
// line end. Nothing at all when either standard stream is redirected.
void ShowExitPrompt(Console& console);

// The exit prompt's pause before it discards the waiting keys: keys typed
// until then are thrown away. SetExitPromptPause changes it for the rest of
// the process; the unit tests, whose keys come from fakes that no pause
// changes, make it 0 (0 or less: no pause).
inline constexpr long kExitPromptPauseNanoseconds = 200'000'000;
void SetExitPromptPause(long nanoseconds);

// The fatal handler that start-up installs: records the code in
// pending_error_code, puts the number environment back into its start-up
// state, writes the report on `console`, then ShutDown. Never returns.
[[noreturn]] void ReportRunTimeError(Console& console, MessageCode code);

// The break handler that start-up installs: discards waiting keys, writes
// "*Break*" at the cursor and ends through ShutDown (with the exit prompt).
// Never returns.
[[noreturn]] void BreakStop(Console& console);

// Start-up failure: the failure form on standard output, pending_error_code
// set, ShutDown. Never returns.
[[noreturn]] void FailStartUp(OutputStream& output, MessageCode code);

// Installs ReportRunTimeError and BreakStop on `console` as the fatal error
// handler and the break handler for its lifetime, with no end pending
// (pending_error_code 0); clears them afterwards. Start-up's last guard.
class EndHandlersGuard {
 public:
  explicit EndHandlersGuard(Console& console);
  ~EndHandlersGuard();
  EndHandlersGuard(const EndHandlersGuard&) = delete;
  EndHandlersGuard& operator=(const EndHandlersGuard&) = delete;
};

}  // namespace veldanor
