// The Windows console itself: the console test of a standard handle, the
// display's and the key source's ports on console handles, the settings the
// run changes (saved at start-up, put back at every way out), and the
// console control events (Ctrl+C and Ctrl+Break as the break, the console's
// close, logoff and shutdown as ends that put the console back first).
// Start-up installs the guards below, the last installed first put back.
//
// What the run changes on the console, and why:
//   input mode    processed input off (Ctrl+C is a key, not the system's),
//                 line input and echo off (keys one at a time, unechoed),
//                 mouse input off, window input on (buffer size changes)
//   output mode   processed output and wrap on, virtual-terminal processing
//                 off: text from the environment never acts as sequences
//   code pages    437 for input and output: Alt+keypad codes are code page
//                 437 codes, and raster fonts draw its glyphs
//   cursor        hidden while output is written, sized for the two shapes
// Text attributes are not changed (every cell is written with its own), but
// are put back all the same.
#pragma once

#include <optional>
#include <vector>

#include "platform/windows/console_ports.h"

namespace veldanor::platform::windows {

using Handle = void*;  // a HANDLE

// The handle of standard input, output or error (0, 1, 2); nullptr when the
// process has none.
Handle StandardHandle(int stream);

// Whether the handle is a console (a character device that has a console
// mode; the NUL device has none).
bool IsConsole(Handle handle);

// The console's screen buffer opened afresh (CONOUT$), for a display when
// standard output is redirected; nullptr when there is no console.
// CloseHandle it with CloseConsoleHandle.
Handle OpenConsoleOutput();
void CloseConsoleHandle(Handle handle);

// The screen buffer that shows the screen for the run: standard output
// when that is the console; otherwise, when the keys come from the console,
// the console's screen buffer opened afresh (closed at the end), so that
// the typed line is echoed there; otherwise none (handle() nullptr).
class DisplayScreenBuffer {
 public:
  DisplayScreenBuffer(Handle standard_output, bool stdout_redirected, bool stdin_redirected)
      : opened_(stdout_redirected && !stdin_redirected ? OpenConsoleOutput() : nullptr),
        handle_(stdout_redirected ? opened_ : standard_output) {}
  ~DisplayScreenBuffer() { CloseConsoleHandle(opened_); }
  DisplayScreenBuffer(const DisplayScreenBuffer&) = delete;
  DisplayScreenBuffer& operator=(const DisplayScreenBuffer&) = delete;
  Handle handle() const { return handle_; }

 private:
  Handle opened_;  // opened here, or nullptr
  Handle handle_;
};

// The buffer, window and cursor of a console screen buffer.
std::optional<ConsoleGeometry> GeometryOf(Handle output);

// The display's port on a console screen buffer. Its calls hold the console
// lock, so that a control event's put-back never lands in the middle of one.
class Win32ConsoleOutput final : public ConsoleOutputPort {
 public:
  explicit Win32ConsoleOutput(Handle output) : output_(output) {}
  std::optional<ConsoleGeometry> Geometry() override;
  bool WriteCells(int x, int y, int width, int height,
                  const std::vector<ConsoleCell>& cells) override;
  bool SetCursorPosition(int x, int y) override;
  std::optional<ConsoleCursor> Cursor() override;
  bool SetCursor(ConsoleCursor cursor) override;
  void Bell() override;

 private:
  Handle output_;
};

// The key source's port on the console's input buffer; woken by the control
// events (ConsoleEventsGuard).
class Win32ConsoleInput final : public ConsoleInputPort {
 public:
  explicit Win32ConsoleInput(Handle input) : input_(input) {}
  std::optional<ConsoleInputEvent> Peek() override;
  void Drop() override;
  void DropAll() override;
  Wake Wait() override;
  bool TakeBreak() override;
  bool BreakWaiting() override;
  bool Failed() override { return failed_; }

 private:
  Handle input_;
  bool failed_ = false;
};

// Saves the console's settings, sets the run's (see the top of this file)
// and puts them back in its destructor, and for a control event that ends
// the run. input and output may be nullptr (that side is not the console).
class ConsoleSettingsGuard {
 public:
  ConsoleSettingsGuard(Handle input, Handle output);
  ~ConsoleSettingsGuard();
  ConsoleSettingsGuard(const ConsoleSettingsGuard&) = delete;
  ConsoleSettingsGuard& operator=(const ConsoleSettingsGuard&) = delete;
};

// Exit statuses of the ends that the console's control events make, as the
// signals that stand for them elsewhere: the break when the keys are not
// read from the console (SIGINT), the console closed (SIGHUP), logoff and
// shutdown (SIGTERM).
inline constexpr int kExitBreakEvent = 128 + 2;
inline constexpr int kExitConsoleClosed = 128 + 1;
inline constexpr int kExitLogoffOrShutdown = 128 + 15;

// Installs the control-event handler for its lifetime:
// - Ctrl+C, Ctrl+Break: with keys_from_console, the break, which the key
//   source reads as the break key (at the next input when none is waiting);
//   otherwise the console's settings are put back and the run ends with
//   kExitBreakEvent.
// - the console closed, logoff, shutdown: the settings put back, then the
//   end with the status above.
// Installed before the console is changed, so that an event at any later
// moment finds the put-back ready.
class ConsoleEventsGuard {
 public:
  explicit ConsoleEventsGuard(bool keys_from_console);
  ~ConsoleEventsGuard();
  ConsoleEventsGuard(const ConsoleEventsGuard&) = delete;
  ConsoleEventsGuard& operator=(const ConsoleEventsGuard&) = delete;
};

}  // namespace veldanor::platform::windows
