// The Windows process entry's run: the start-up guards of the POSIX entry
// (start_up.cpp), in the same order and numbered the same, on the Windows
// console; then the conversion dialogue once. The orderly end returns
// through the guards, the other ends unwind through them with ProcessExit
// from ShutDown; a console control event that ends the run puts the console
// back from its handler (platform/windows/win32_console.h).
//
// The guards, in the order they are installed:
//   1. the number environment (console/number_environment.h); NO87, read
//      from the environment with its names' case kept (environment.h),
//      chooses the software arithmetic
//   2. no guard: the redirection flags (standard output, then standard
//      input): a standard handle is the console when it is a character
//      device with a console mode
//   3. the console control events (platform/windows/win32_console.h),
//      before the console is changed, so that an event that ends the run at
//      any later point finds the put-back ready
//   4. the standard streams' end (platform/windows/windows_streams.h): a
//      failed read, then a failed write, is reported on standard error once
//      the console is back
//   5. the console's settings (platform/windows/win32_console.h: modes, code
//      pages, cursor, attributes) on the screen buffer that shows the
//      screen; then the NO87 echo, so that the echo never acts as sequences
//   6. the display's put-back (platform/windows/console_display.h), over the
//      console's devices: the window's size and the cursor's place in it,
//      the display and the keys
//   7. the run-time error and break handlers (runtime/frame/termination.h)
//
// This is the one place where the Windows platform meets the console: the
// display, the key source and standard output are made here and handed to
// the Console's ports (console/ports.h).
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/number_environment.h"
#include "console/text_screen.h"
#include "conversion/dialogue.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keyboard.h"
#include "platform/windows/win32_console.h"
#include "platform/windows/windows_streams.h"
#include "runtime/entry/environment.h"
#include "runtime/entry/start_up.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/termination.h"

namespace veldanor {
namespace {

namespace win = platform::windows;

// Writes the NO87 echo: the text and CR LF, straight to standard output.
void WriteNo87Echo(OutputStream& output, const std::string& echo) {
  if (echo.empty()) return;
  output.Write(echo);
  output.Write("\r\n");
  output.Flush();
}

// What the console's devices are made from.
struct RunStreams {
  bool stdout_redirected;
  bool stdin_redirected;
  win::WindowsStreamKeySource* redirected_input;  // nullptr: the keys come from the console
  win::Handle console_input;                      // the console's input, or nullptr
  win::Handle display;                            // the console's screen buffer, or nullptr
};

// ==== The console's devices ====

// The console and the devices it is wired to for the run. Filled in place:
// the display and the key source keep references to their ports.
struct ConsoleDevices {
  ConsoleDevices() = default;
  ConsoleDevices(const ConsoleDevices&) = delete;
  ConsoleDevices& operator=(const ConsoleDevices&) = delete;

  std::unique_ptr<Console> console;
  std::optional<win::Win32ConsoleOutput> output_port;
  std::optional<win::ConsoleDisplay> display;
  std::optional<win::Win32ConsoleInput> input_port;
  std::optional<win::ConsoleKeySource> console_keys;
};

// The console's display state (the window's size and the cursor's place in
// it) and the display on the screen buffer that shows the screen.
void OpenTheDisplay(const RunStreams& streams, ConsoleDevices& devices) {
  if (streams.display == nullptr) return;
  devices.output_port.emplace(streams.display);
  const win::ConsoleStartUp start = win::StartUpFromGeometry(devices.output_port->Geometry());
  devices.console->state.width = start.width;
  devices.console->state.height = start.height;
  devices.console->state.start_row = start.cursor_row;
  devices.console->state.start_column = start.cursor_column;
  devices.display.emplace(*devices.output_port);
}

// The key source: redirected standard input (made by the standard streams'
// guard), or the console's input, where a change of the buffer's size draws
// the screen again.
void MakeKeys(const RunStreams& streams, ConsoleDevices& devices) {
  if (streams.redirected_input != nullptr) {
    devices.console->keys = streams.redirected_input;
    return;
  }
  devices.input_port.emplace(streams.console_input);
  devices.console_keys.emplace(*devices.input_port, [&console = *devices.console] {
    if (console.display != nullptr && console.state.set_up)
      console.display->Repaint(console.screen);
  });
  devices.console->keys = &*devices.console_keys;
}

// The console wired to the run's devices. The console's grid is reserved
// here, so that a lack of memory is a start-up failure and not an exception
// in the middle of the dialogue.
void MakeConsoleDevices(const RunStreams& streams, win::WindowsOutputStream& standard_output,
                        ConsoleDevices& devices) {
  try {
    devices.console = std::make_unique<Console>();
    devices.console->stdout_redirected = streams.stdout_redirected;
    devices.console->stdin_redirected = streams.stdin_redirected;
    devices.console->output = &standard_output;
    OpenTheDisplay(streams, devices);
    ReserveGrid(*devices.console);
    MakeKeys(streams, devices);
  } catch (const std::bad_alloc&) {
    FailStartUp(standard_output, kOutOfMemory);
  }
}

// ==== The run ====

// The dialogue inside the display's put-back and the end handlers (guards 6
// and 7). False when memory ran out in it (the display has been put back by
// then).
bool RunDialogue(ConsoleDevices& devices) {
  bool memory_failed = false;
  {
    const win::ConsoleDisplayGuard display(
        *devices.console, devices.display ? &*devices.display : nullptr, memory_failed);
    const EndHandlersGuard end_handlers(*devices.console);
    try {
      ConversionDialogue(*devices.console);
    } catch (const std::bad_alloc&) {
      memory_failed = true;
    }
  }
  return !memory_failed;
}

// The console's devices for the life of the dialogue on them.
bool MakeConsoleAndRunDialogue(const RunStreams& streams,
                               win::WindowsOutputStream& standard_output) {
  ConsoleDevices devices;
  MakeConsoleDevices(streams, standard_output, devices);
  return RunDialogue(devices);
}

// The whole run inside the guards; returns the status of the orderly end.
int StartUpAndRun(const char* const* environment_entries,
                  win::WindowsOutputStream& standard_output) {
  const StartUpEnvironment environment = ReadStartUpEnvironment(environment_entries);
  const NumberEnvironmentGuard number_environment(environment.no87);
  const win::Handle output = win::StandardHandle(1);
  const win::Handle input = win::StandardHandle(0);
  const bool stdout_redirected = !win::IsConsole(output);
  const bool stdin_redirected = !win::IsConsole(input);
  const win::ConsoleEventsGuard control_events(!stdin_redirected);
  win::StandardStreamsGuard standard_streams(standard_output, stdin_redirected, input);
  const win::DisplayScreenBuffer screen_buffer(output, stdout_redirected, stdin_redirected);
  const win::ConsoleSettingsGuard console_settings(stdin_redirected ? nullptr : input,
                                                   screen_buffer.handle());
  WriteNo87Echo(standard_output, environment.no87_echo);
  const RunStreams streams{stdout_redirected, stdin_redirected, standard_streams.redirected_input(),
                           stdin_redirected ? nullptr : input, screen_buffer.handle()};
  if (!MakeConsoleAndRunDialogue(streams, standard_output)) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  // The orderly end: standard output written out before the guards put
  // their layers back as this returns.
  standard_output.Flush();
  return standard_output.failed() ? kExitFailed : kExitNormal;
}

}  // namespace

int RunProgram(const char* const* environment) {
  win::SetBinaryMode();
  const win::Handle output = win::StandardHandle(1);
  win::WindowsOutputStream standard_output(output, win::IsConsole(output));
  try {
    return StartUpAndRun(environment, standard_output);
  } catch (const ProcessExit& exit) {
    return standard_output.failed() ? kExitFailed : exit.status;
  } catch (...) {
    // Nothing should get here; if something does, the guards have put
    // their layers back by now, and the run has failed.
    return kExitFailed;
  }
}

}  // namespace veldanor
