// The end of a run that a run-time error or the break reached: the report
// or "*Break*", then the exit prompt. The run catches the error once and
// ends through EndAfterError; the start-up layers then put themselves back,
// the last installed first.
#pragma once

#include "console/ports.h"
#include "errors/run_time_error.h"

namespace veldanor {

struct Console;

// Exit statuses: the orderly end, and a run ended by an error report, a
// start-up failure or the break. A fatal signal n ends with 128 + n.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailed = 1;

// The part of the termination that the console takes part in; the guards
// put back the rest as the run returns, the last installed first. With a
// pending_error_code of 0 (the orderly end) it does nothing and gives
// kExitNormal. Otherwise (an error or the break is ending the run) it writes
// out the display and standard output (console.output, while a failed
// write is still an error and not a signal), shows the exit prompt and
// gives kExitFailed.
int ShutDown(Console& console, MessageCode pending_error_code);

// The orderly end that closes the dialogue: ShutDown with no error pending.
// Writes nothing and waits for nothing. Returns kExitNormal.
int EndProgram(Console& console);

// Writes what `error` ends the run with on `console`: for the break, the
// waiting keys discarded and "*Break*" at the cursor; for an error, the
// number environment back in its start-up state and the report. Then
// ShutDown with the error's code pending. Returns kExitFailed.
int EndAfterError(Console& console, const RunTimeError& error);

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

}  // namespace veldanor
