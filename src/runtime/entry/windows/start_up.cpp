// The Windows platform of the run (run.h): the console's guards and devices.
// A console control event that ends the run puts the console back from its
// handler (platform/windows/win32_console.h).
//
// Here the Windows platform meets the console: the display, the key source
// and standard output are made here and handed to the Console's ports
// (console/ports.h).
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/console.h"
#include "errors/message_table.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keyboard.h"
#include "platform/windows/win32_console.h"
#include "platform/windows/windows_streams.h"
#include "runtime/environment.h"
#include "runtime/error_report.h"
#include "runtime/run.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

namespace win = platform::windows;

// The guards, in the order they are installed: the console control events,
// before the console is changed, so that an event that ends the run at any
// later point finds the put-back ready; the standard streams' end, which
// reports a failed read, then a failed write, on standard error once the
// console is back; the console's settings (modes, code pages, cursor,
// attributes) on the screen buffer that shows the screen; then the NO87
// echo, so that the echo never acts as sequences. A standard handle is the
// console when it is a character device with a console mode. The members
// are destroyed in reverse order.
class WindowsGuards final : public PlatformGuards {
 public:
  WindowsGuards(const StartUpEnvironment& environment, win::WindowsOutputStream& standard_output)
      : output_(win::StandardHandle(1)),
        input_(win::StandardHandle(0)),
        stdout_redirected_(!win::IsConsole(output_)),
        stdin_redirected_(!win::IsConsole(input_)),
        control_events_(!stdin_redirected_),
        standard_streams_(standard_output, stdin_redirected_, input_),
        screen_buffer_(output_, stdout_redirected_, stdin_redirected_),
        console_settings_(stdin_redirected_ ? nullptr : input_, screen_buffer_.handle()),
        no87_echo_(WriteNo87Echo(standard_output, environment.no87_echo)) {}

  // The console's display state (the window's size and the cursor's place
  // in it) and the display on the screen buffer that shows the screen.
  void OpenDisplay(Console& console) override {
    console.stdout_redirected = stdout_redirected_;
    console.stdin_redirected = stdin_redirected_;
    if (screen_buffer_.handle() == nullptr) return;
    output_port_.emplace(screen_buffer_.handle());
    const win::ConsoleStartUp start = win::StartUpFromGeometry(output_port_->Geometry());
    console.state.width = start.width;
    console.state.height = start.height;
    console.state.start_row = start.cursor_row;
    console.state.start_column = start.cursor_column;
    display_.emplace(*output_port_);
  }

  // Redirected standard input (made by the standard streams' guard), or the
  // console's input, where a change of the buffer's size draws the screen
  // again.
  void MakeKeys(Console& console) override {
    if (standard_streams_.redirected_input() != nullptr) {
      console.keys = standard_streams_.redirected_input();
      return;
    }
    input_port_.emplace(input_);
    console_keys_.emplace(*input_port_, [&console] {
      if (console.display != nullptr && console.state.set_up)
        console.display->Repaint(console.screen);
    });
    console.keys = &*console_keys_;
  }

  void UseDisplay(Console& console, bool& memory_failed) override {
    display_guard_.emplace(console, display_ ? &*display_ : nullptr, memory_failed);
  }
  void PutBackDisplay() override { display_guard_.reset(); }

 private:
  const win::Handle output_;
  const win::Handle input_;
  const bool stdout_redirected_;
  const bool stdin_redirected_;
  const win::ConsoleEventsGuard control_events_;
  win::StandardStreamsGuard standard_streams_;
  const win::DisplayScreenBuffer screen_buffer_;
  const win::ConsoleSettingsGuard console_settings_;
  const bool no87_echo_;
  // The devices, filled in place: the display and the key source keep
  // references to their ports.
  std::optional<win::Win32ConsoleOutput> output_port_;
  std::optional<win::ConsoleDisplay> display_;
  std::optional<win::Win32ConsoleInput> input_port_;
  std::optional<win::ConsoleKeySource> console_keys_;
  std::optional<win::ConsoleDisplayGuard> display_guard_;
};

class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(win::WindowsOutputStream& standard_output)
      : standard_output_(standard_output) {}
  OutputStream& StandardOutput() override { return standard_output_; }
  std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment& environment) override {
    return std::make_unique<WindowsGuards>(environment, standard_output_);
  }

 private:
  win::WindowsOutputStream& standard_output_;
};

}  // namespace
}  // namespace veldanor

// The command line is not read; the environment is (NO87), with the case of
// its names kept. Reading it takes memory before the run starts: when there
// is none, that is the run's start-up failure too.
int main() {
  using namespace veldanor;
  win::SetBinaryMode();
  const win::Handle output = win::StandardHandle(1);
  win::WindowsOutputStream standard_output(output, win::IsConsole(output));
  StartUpEnvironment start_up;
  try {
    const win::EnvironmentBlock environment;
    start_up = ReadStartUpEnvironment(environment.entries());
  } catch (const std::bad_alloc&) {
    WriteStartUpFailure(standard_output, kOutOfMemory);
    return kExitFailed;
  }
  WindowsPlatform platform(standard_output);
  return Run(platform, start_up);
}
