// ShutDown and EndProgram; the put-back itself lives in the start-up layers'
// destructors, which run while ProcessExit unwinds to the process entry.
#include "runtime/termination.h"

#include "runtime/error_report.h"
#include "runtime/message_table.h"

namespace veldanor {

MessageCode pending_error_code = 0;

namespace {
Console* frame_console = nullptr;
}  // namespace

void SetFrameConsole(Console* console) { frame_console = console; }
Console* FrameConsole() { return frame_console; }

void ShutDown(int status) {
  if (pending_error_code != 0 && pending_error_code < kStartUpFailureClass &&
      frame_console != nullptr) {
    ShowExitPrompt(*frame_console);
  }
  throw ProcessExit{status};
}

void EndProgram() {
  pending_error_code = 0;
  ShutDown(kExitNormal);
}

}  // namespace veldanor
