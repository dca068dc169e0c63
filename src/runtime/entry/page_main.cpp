// The process entry of the page (the browser build, make web): the start-up
// layers of a run in the page's terminal widget, then the conversion dialogue once,
// then the page is told the exit status. As in the terminal program, each
// layer's constructor installs what it replaces and its destructor puts it
// back, the last installed first, as the orderly end returns through them or
// ProcessExit (every other end) unwinds to the entry.
//
// The layers, in the order they are installed:
//   1. the number environment: the page's machine has no 64-bit-significand
//      unit, so the software arithmetic is used (as with NO87, which has no
//      meaning here: the page has no environment and echoes nothing)
//   2. the console with its display state: the widget is 80 x 25 and starts
//      empty with the cursor at the top left; standard input and output are
//      the widget, never redirected
//   3. the display, put back at the end as a terminal is
//   4. the run-time error and break handlers
// There are no signals and no raw mode: the widget hands over every key.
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

class NumberEnvironmentLayer {
 public:
  NumberEnvironmentLayer() { SetUpNumberEnvironment(true); }
  ~NumberEnvironmentLayer() { RestoreNumberEnvironment(); }
  NumberEnvironmentLayer(const NumberEnvironmentLayer&) = delete;
  NumberEnvironmentLayer& operator=(const NumberEnvironmentLayer&) = delete;
};

// The model is shown one last time, then the widget's modes are put back.
class DisplayLayer {
 public:
  explicit DisplayLayer(Console& console) : console_(console) { console_.display = &display_; }
  ~DisplayLayer() {
    if (console_.state.set_up) display_.Show(console_.screen);
    display_.Restore();
    console_.display = nullptr;
  }
  DisplayLayer(const DisplayLayer&) = delete;
  DisplayLayer& operator=(const DisplayLayer&) = delete;

 private:
  Console& console_;
  platform::browser::BrowserDisplay display_;
};

void StartUpAndRun() {
  platform::browser::BrowserOutputStream standard_output;

  // Layer 1.
  NumberEnvironmentLayer number_environment;

  // Layer 2. The grid is reserved here, so that a lack of memory is a
  // start-up failure and not an exception in the middle of the dialogue.
  std::unique_ptr<Console> console;
  platform::browser::BrowserKeySource keys;
  try {
    console = std::make_unique<Console>();
    const GridSize grid = SetUpGridSize(console->state);
    console->screen.cells.reserve(static_cast<std::size_t>(grid.width) *
                                  static_cast<std::size_t>(grid.height));
  } catch (const std::bad_alloc&) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  console->output = &standard_output;
  console->keys = &keys;

  // Layer 3.
  DisplayLayer display_layer(*console);

  // Layer 4.
  EndHandlersGuard end_handlers(*console);

  pending_error_code = 0;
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
