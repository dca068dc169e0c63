// The page's process entry (temporary wiring while the start-up seam is made).
#include <memory>

#include "console/console.h"
#include "conversion/dialogue.h"
#include "platform/browser/browser_bridge.h"
#include "platform/browser/browser_display.h"
#include "platform/browser/browser_keyboard.h"
#include "runtime/error_report.h"
#include "runtime/number_environment.h"
#include "runtime/termination.h"

namespace {

// Wires the page's ports to a Console, runs the dialogue once and returns the exit status.
int Run() {
  using namespace veldanor;
  platform::browser::BrowserOutputStream output;
  SetUpNumberEnvironment(true);
  auto console = std::make_unique<Console>();
  platform::browser::BrowserDisplay display;
  platform::browser::BrowserKeySource keys;
  console->output = &output;
  console->display = &display;
  console->keys = &keys;
  SetFrameConsole(console.get());
  SetFatalErrorHandler(ReportRunTimeError);
  SetBreakHandler(BreakStop);
  int status = kExitNormal;
  try {
    pending_error_code = 0;
    ConversionDialogue(*console);
  } catch (const ProcessExit& exit) {
    // An end thrown as ProcessExit brings its own status; a plain return from the dialogue keeps
    // kExitNormal.
    status = exit.status;
  }
  display.Show(console->screen);
  display.Restore();
  // The console is destroyed when Run returns, so its address must not stay registered.
  SetFrameConsole(nullptr);
  return status;
}

}  // namespace

int main() {
  // Run finishes first, so the page hears of the end only after the widget is restored.
  veldanor::platform::browser::ReportEnd(Run());
  return 0;
}
