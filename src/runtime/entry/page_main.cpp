// The process entry of the page (the browser build, make web): the start-up
// guards of a run in the page's terminal widget, then the conversion
// dialogue once, then the page is told the exit status. The guards are
// those of the terminal program (start_up.cpp), in the same order, less
// those the page has no use for: it has no environment (so no NO87 and no
// TERM), no signals, no redirection and no terminal settings (the widget
// hands over every key), and its streams cannot fail.
//
// The guards, in the order they are installed (numbered as in start_up.cpp):
//   1. the number environment (console/number_environment.h): the page's
//      machine has no 64-bit-significand unit, so the software arithmetic
//      is used
//   6. the display's put-back (platform/browser/browser_display.h), over the
//      console: the widget is 80 x 25 and starts empty with the cursor at
//      the top left; standard input and output are the widget
//   7. the run-time error and break handlers (runtime/frame/termination.h)
#include <memory>
#include <new>

#include "console/console.h"
#include "console/number_environment.h"
#include "console/text_screen.h"
#include "conversion/dialogue.h"
#include "platform/browser/browser_bridge.h"
#include "platform/browser/browser_display.h"
#include "platform/browser/browser_keyboard.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/termination.h"

namespace veldanor {
namespace {

// The console wired to the widget. Its grid is reserved here, so that a
// lack of memory is a start-up failure and not an exception in the middle
// of the dialogue.
std::unique_ptr<Console> MakeConsole(OutputStream& standard_output, KeySource& keys) {
  std::unique_ptr<Console> console;
  try {
    console = std::make_unique<Console>();
    ReserveGrid(*console);
  } catch (const std::bad_alloc&) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  console->output = &standard_output;
  console->keys = &keys;
  return console;
}

void StartUpAndRun() {
  platform::browser::BrowserOutputStream standard_output;
  const NumberEnvironmentGuard number_environment(true);
  platform::browser::BrowserKeySource keys;
  const std::unique_ptr<Console> console = MakeConsole(standard_output, keys);
  const platform::browser::BrowserDisplayGuard display(*console);
  const EndHandlersGuard end_handlers(*console);
  ConversionDialogue(*console);
}

int RunPage() {
  try {
    StartUpAndRun();
  } catch (const ProcessExit& exit) {
    return exit.status;
  } catch (...) {
    return kExitFailed;
  }
  return kExitNormal;
}

}  // namespace
}  // namespace veldanor

int main() {
  veldanor::platform::browser::ReportEnd(veldanor::RunPage());
  return 0;
}
