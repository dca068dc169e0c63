// What an error, the break and the exit prompt write: a message of the
// message table, the error report with module name and location, and the
// start-up failure form. Everything is written as plain characters with no
// colour of its own (WritePlainChar), so on the screen each character keeps
// the attribute of its cell. The termination writes through these.
#pragma once

#include "console/ports.h"
#include "errors/run_time_error.h"

namespace veldanor {

struct Console;

// The name of the program's one module, shown in every report.
inline constexpr char kModuleName[] = "VELDANOR";

// The text of MessageText(code) as plain characters.
void PrintMessage(Console& console, MessageCode code);

// A line end as plain characters: CR LF, so column 1 of the next row of the
// text area (scrolling on its bottom row).
void WriteLineEnd(Console& console);

// The report itself: line end, the message, " in " (codes below 9400h),
// "module VELDANOR at address ", the location as XXXX:XXXX in capital hex,
// line end. Codes of 9800h and up get the line ends and the message only.
void WriteErrorReport(Console& console, MessageCode code, ErrorLocation location);

// The start-up failure form, straight to standard output before the console
// exists: CR LF, the message text, CR LF.
void WriteStartUpFailure(OutputStream& output, MessageCode code);

}  // namespace veldanor
