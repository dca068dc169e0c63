// The start-up layers and the process entry's run on Windows (the program's
// Windows build; runtime/start_up.cpp is the POSIX one). As there, each
// layer is an object whose constructor installs what it replaces and whose
// destructor puts it back, the last installed first: the orderly end returns
// through them, the other ends unwind through them with ProcessExit from
// ShutDown; a console control event that ends the run puts the console back
// from its handler (platform/windows/win32_console.h).
//
// The layers, in the order they are installed:
//   1. number environment and NO87 (the echo comes before any other output)
//   2. the redirection flags (standard output, then standard input): a
//      standard handle is the console when it is a character device with a
//      console mode
//   3. the console control events, before the console is changed, so that an
//      event that ends the run at any later point finds the put-back ready
//   4. the standard streams' end: a failed read, then a failed write, is
//      reported on standard error once the console is back
//   5. the console's settings (modes, code pages, cursor, attributes), then
//      the NO87 echo, so that the echo never acts as sequences
//   6. ConsoleState: the window's size and the cursor's place in it, the
//      display (on standard output when that is the console, else on the
//      console's screen buffer when the keys come from it) and the keys
//   7. the run-time error and break handlers (runtime/termination.h)
// There are no operating-system version tests: every Windows that runs the
// program has what it needs.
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
#include "runtime/entry/start_up.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/termination.h"

namespace veldanor {
namespace {

namespace win = platform::windows;

// ==== Layer 1: the number environment ====

class NumberEnvironmentLayer {
 public:
  explicit NumberEnvironmentLayer(bool use_software) { SetUpNumberEnvironment(use_software); }
  ~NumberEnvironmentLayer() { RestoreNumberEnvironment(); }
  NumberEnvironmentLayer(const NumberEnvironmentLayer&) = delete;
  NumberEnvironmentLayer& operator=(const NumberEnvironmentLayer&) = delete;
};

// ==== Layer 4: the standard streams' end ====

// Reports a failed read of standard input and a failed write of standard
// output, once everything installed after it has been put back.
class StandardStreamsLayer {
 public:
  StandardStreamsLayer(win::WindowsOutputStream& output, const win::WindowsStreamKeySource* input)
      : output_(output), input_(input) {}
  ~StandardStreamsLayer() {
    output_.Flush();
    if (input_ != nullptr && input_->error() != 0) win::ReportStreamError("read", input_->error());
    if (output_.failed()) win::ReportStreamError("write", output_.error());
  }
  StandardStreamsLayer(const StandardStreamsLayer&) = delete;
  StandardStreamsLayer& operator=(const StandardStreamsLayer&) = delete;

 private:
  win::WindowsOutputStream& output_;
  const win::WindowsStreamKeySource* input_;
};

// The console's screen buffer opened for the display when standard output
// is redirected, closed at the end.
class OpenedConsoleOutput {
 public:
  explicit OpenedConsoleOutput(bool open) : handle_(open ? win::OpenConsoleOutput() : nullptr) {}
  ~OpenedConsoleOutput() { win::CloseConsoleHandle(handle_); }
  OpenedConsoleOutput(const OpenedConsoleOutput&) = delete;
  OpenedConsoleOutput& operator=(const OpenedConsoleOutput&) = delete;
  win::Handle handle() const { return handle_; }

 private:
  win::Handle handle_;
};

// ==== Layer 6: the display ====

// The model shown one last time at the end (so the cursor stands where the
// program left it), then the cursor's size and visibility put back. When
// memory runs out for that last update, the console is put back as it
// stands and `memory_failed` is set.
class DisplayLayer {
 public:
  DisplayLayer(Console& console, win::ConsoleDisplay* display, bool& memory_failed)
      : console_(console), display_(display), memory_failed_(memory_failed) {
    console_.display = display_;
  }
  ~DisplayLayer() {
    if (display_ != nullptr && console_.state.set_up) {
      if (!memory_failed_) {
        try {
          display_->Show(console_.screen);
        } catch (const std::bad_alloc&) {
          memory_failed_ = true;
        }
      }
      display_->Restore();
    }
    console_.display = nullptr;
  }
  DisplayLayer(const DisplayLayer&) = delete;
  DisplayLayer& operator=(const DisplayLayer&) = delete;

 private:
  Console& console_;
  win::ConsoleDisplay* display_;
  bool& memory_failed_;
};

// Writes the NO87 echo: the text and CR LF, straight to standard output.
void WriteNo87Echo(OutputStream& output, const std::string& echo) {
  if (echo.empty()) return;
  output.Write(echo);
  output.Write("\r\n");
  output.Flush();
}

// What layers 6 and 7 are made from.
struct Streams {
  win::WindowsOutputStream& output;
  win::WindowsStreamKeySource* redirected_input;  // nullptr: the keys come from the console
  win::Handle console_input;                      // the console's input, or nullptr
  win::Handle display;                            // the console's screen buffer, or nullptr
};

// Layers 6 and 7 and the dialogue. False when memory ran out after
// start-up (the display has been put back by then).
bool RunDialogue(const Streams& streams, bool stdin_redirected, bool stdout_redirected) {
  std::unique_ptr<Console> console;
  std::optional<win::Win32ConsoleOutput> output_port;
  std::optional<win::ConsoleDisplay> display;
  std::optional<win::Win32ConsoleInput> input_port;
  std::optional<win::ConsoleKeySource> console_keys;
  try {
    console = std::make_unique<Console>();
    console->stdout_redirected = stdout_redirected;
    console->stdin_redirected = stdin_redirected;
    console->output = &streams.output;
    if (streams.display != nullptr) {
      output_port.emplace(streams.display);
      const win::ConsoleStartUp start = win::StartUpFromGeometry(output_port->Geometry());
      console->state.width = start.width;
      console->state.height = start.height;
      console->state.start_row = start.cursor_row;
      console->state.start_column = start.cursor_column;
      display.emplace(*output_port);
    }
    const GridSize grid = SetUpGridSize(console->state);
    console->screen.cells.reserve(static_cast<std::size_t>(grid.width) *
                                  static_cast<std::size_t>(grid.height));
    if (streams.redirected_input == nullptr) {
      input_port.emplace(streams.console_input);
      // A change of the buffer's size draws the screen again.
      console_keys.emplace(*input_port, [&console = *console] {
        if (console.display != nullptr && console.state.set_up) {
          console.display->Repaint(console.screen);
        }
      });
    }
  } catch (const std::bad_alloc&) {
    FailStartUp(streams.output, kOutOfMemory);
  }
  console->keys = console_keys ? static_cast<KeySource*>(&*console_keys)
                               : static_cast<KeySource*>(streams.redirected_input);
  bool memory_failed = false;
  {
    DisplayLayer display_layer(*console, display ? &*display : nullptr, memory_failed);

    // Layer 7: the run-time error and break handlers.
    EndHandlersGuard end_handlers(*console);

    // Every program variable starts at 0.
    pending_error_code = 0;
    try {
      ConversionDialogue(*console);
    } catch (const std::bad_alloc&) {
      memory_failed = true;
    }
  }
  return !memory_failed;
}

// The whole run inside the layers; returns the status of the orderly end.
int StartUpAndRun(const char* const* environment, win::WindowsOutputStream& standard_output) {
  // Layer 1: NO87 chooses the software arithmetic; its text is echoed first.
  const No87Setting no87 = ReadNo87(environment);
  NumberEnvironmentLayer number_environment(no87.found);

  // Layer 2: the redirection flags, standard output first.
  const win::Handle output = win::StandardHandle(1);
  const win::Handle input = win::StandardHandle(0);
  const bool stdout_redirected = !win::IsConsole(output);
  const bool stdin_redirected = !win::IsConsole(input);

  // Layer 3: the control events; they change nothing that shows.
  win::ConsoleEventsGuard control_events(!stdin_redirected);

  // Layer 4: the standard streams' end, which reads the redirected input's
  // error after the input is put back (it is made first, put back last).
  std::optional<win::WindowsStreamKeySource> redirected_input;
  if (stdin_redirected) redirected_input.emplace(input);
  StandardStreamsLayer standard_streams(standard_output,
                                        redirected_input ? &*redirected_input : nullptr);

  // Layer 5: the console's settings on the console's input (when the keys
  // come from it) and on the screen buffer that shows the screen.
  const OpenedConsoleOutput opened(stdout_redirected && !stdin_redirected);
  const win::Handle display = !stdout_redirected ? output : opened.handle();
  win::ConsoleSettingsGuard console_settings(stdin_redirected ? nullptr : input, display);
  WriteNo87Echo(standard_output, no87.echo);

  const Streams streams{standard_output, redirected_input ? &*redirected_input : nullptr,
                        stdin_redirected ? nullptr : input, display};
  if (!RunDialogue(streams, stdin_redirected, stdout_redirected)) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  // The orderly end: standard output written out before the layers are put
  // back as this returns.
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
    // Nothing should get here; if something does, the layers have been put
    // back by now, and the run has failed.
    return kExitFailed;
  }
}

}  // namespace veldanor
