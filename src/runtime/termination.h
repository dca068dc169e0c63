// The single way out of the process: ShutDown and the orderly end
// EndProgram. ShutDown shows the exit prompt when an error or a break is
// ending the run, then unwinds to the process entry with ProcessExit, so that
// the start-up layers put themselves back, the last installed first.
#pragma once

#include "runtime/run_time_error.h"

namespace veldanor {

struct Console;

// The message code of the error or break that is ending the program; 0 while
// the program runs and when it ends in order. 9800h and above: a start-up
// failure, ending before the console was set up.
extern MessageCode pending_error_code;

// Exit statuses: the orderly end, and a run ended by an error report, a
// start-up failure or the break. A fatal signal n ends with 128 + n.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailed = 1;

// Thrown by ShutDown and caught by the process entry outside every start-up
// layer; the entry returns `status`.
struct ProcessExit {
  int status;
};

// The console that the error report, the break stop and the exit prompt
// write to; set by start-up once the console exists (nullptr before).
void SetFrameConsole(Console* console);
Console* FrameConsole();

// Termination: the exit prompt when pending_error_code is not 0 (and below
// 9800h), then ProcessExit{status}. Never returns.
[[noreturn]] void ShutDown(int status);

// The orderly end that closes the dialogue: pending_error_code 0, then
// ShutDown with status 0. Writes nothing and waits for nothing.
[[noreturn]] void EndProgram();

}  // namespace veldanor
