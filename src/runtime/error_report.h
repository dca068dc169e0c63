// How a run-time error or a break stops the program: the report with module
// name and location, the start-up failure form, the exit prompt and the
// break stop. Start-up installs ReportRunTimeError as the fatal handler and
// BreakStop as the break handler; ShutDown calls ShowExitPrompt.
#pragma once

#include "console/devices.h"
#include "runtime/run_time_error.h"

namespace veldanor {

struct Console;

// The name of the program's one module, shown in every report.
inline constexpr char kModuleName[] = "VELDANOR";

// The fatal handler: records the code in pending_error_code, puts the number
// environment back into its start-up state, writes the report on the frame
// console, then ShutDown. Never returns.
[[noreturn]] void ReportRunTimeError(MessageCode code);

// The report itself, as plain characters through WritePlainChar: line end,
// the message, " in " (codes below 9400h), "module VELDANOR at address ",
// the location as XXXX:XXXX in capital hex, line end. Codes of 9800h and up
// get the line ends and the message only.
void WriteErrorReport(Console& console, MessageCode code, ErrorLocation location);

// The start-up failure form, straight to standard output before the console
// exists: CR LF, the message text, CR LF.
void WriteStartUpFailure(OutputStream& output, MessageCode code);

// Start-up failure: the report above, pending_error_code set, ShutDown.
[[noreturn]] void FailStartUp(OutputStream& output, MessageCode code);

// "Hit any key to return to system" and the wait for one key; nothing at all
// when either standard stream is redirected.
void ShowExitPrompt(Console& console);

// The break handler: discards waiting keys, writes "*Break*" at the cursor
// and ends through ShutDown (with the exit prompt). Never returns.
[[noreturn]] void BreakStop(Console& console);

}  // namespace veldanor
