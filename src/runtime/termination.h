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

// Writes what `error` ends the run with on `console`: for the break, the
// waiting keys discarded and "*Break*" at the cursor; for an error, the
// number environment back in its start-up state and the report. Then
// standard output written out (console.output, while a failed write is still
// an error and not a signal) and the exit prompt. Returns kExitFailed.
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
