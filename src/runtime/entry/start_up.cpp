// The POSIX process entry's run: the start-up guards, then the conversion
// dialogue once. Each guard lives in the module whose settings it changes;
// its constructor installs what it replaces and its destructor puts it
// back, so they are put back in reverse order on every end that is not a
// fatal signal: the orderly end returns through them; the other ends unwind
// through them with ProcessExit from ShutDown. The Windows entry
// (windows_start_up.cpp) and the page's (page_main.cpp) install the same
// guards in the same order, less those their platform has no use for.
//
// Before the guards, a standard stream that is closed is opened on
// /dev/null, so that no descriptor the program opens itself (the wake-up
// pipe, the controlling terminal) can take its number; then the reserve for
// the end when memory runs out is taken, before anything else takes memory.
//
// The guards, in the order they are installed:
//   1. the number environment (console/number_environment.h); NO87, read
//      with TERM in one pass over the environment (environment.h), chooses
//      the software arithmetic
//   2. no guard: the redirection flags (standard output, then standard
//      input), read first because they decide which signal handlers the run
//      needs; a terminal that cannot place its cursor (TERM=dumb or none)
//      counts as redirected standard output
//   3. the signal handlers (platform/signals.h), before the terminal is
//      changed, so that a signal that ends the process at any later point
//      finds the put-back ready; with no terminal to put back, only SIGPIPE
//      and SIGXFSZ are ignored. Then the NO87 echo, the first output: a
//      closed standard output makes it fail, not end the run, and the
//      terminal still has its own settings
//   4. the standard streams' end (platform/standard_streams.h): a failed
//      read or write is reported on standard error once the terminal is
//      back, while SIGPIPE is still ignored; on a terminal of the dumb
//      family the last line is ended
//   5. the terminal's settings (platform/raw_mode.h): raw mode on the
//      keyboard terminal, so that every key, Ctrl+C and Ctrl+Z among them,
//      reaches the program as it is typed; or on the screen's terminal alone
//      echo and output processing off. Before the display, because the
//      terminal's answers to the start-up questions must arrive in raw mode
//      (unechoed)
//   6. the display's put-back (platform/display_guard.h), over the console's
//      devices: its display state, display and keys (MakeConsoleDevices)
//   7. the run-time error and break handlers (runtime/frame/termination.h)
//
// The orderly end writes standard output out before any guard puts its
// layer back (the other ends do so in ShutDown), so that a failed write is
// an error and not a signal whatever the amount of output. Memory that runs
// out after start-up ends the run as the start-up failure "Out of memory"
// once the display is put back.
//
// This is the one place where the platform meets the console: the display,
// the key source and standard output are made here and handed to the
// Console's ports (console/ports.h); the signal handlers get the
// terminal's put-back and resume; the key source gets the repaint that a
// resize or a resume asks for; the error and break handlers get the console
// they write to.
#include "runtime/entry/start_up.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

#include "console/console.h"
#include "console/number_environment.h"
#include "console/text_screen.h"
#include "conversion/dialogue.h"
#include "platform/charset.h"
#include "platform/controls_shown.h"
#include "platform/display_choice.h"
#include "platform/display_guard.h"
#include "platform/posix_keyboard.h"
#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal_display.h"
#include "platform/terminal_family.h"
#include "platform/terminal_queries.h"
#include "platform/wakeup.h"
#include "platform/write_all.h"
#include "runtime/entry/environment.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/error_report.h"
#include "runtime/frame/out_of_memory.h"
#include "runtime/frame/termination.h"

namespace veldanor {
namespace {

// What the run's standard streams are: the terminal family that TERM names
// and the redirection flags.
struct RunStreams {
  platform::TerminalFamily family;
  bool stdout_redirected;  // not a terminal, or one that cannot show the screen
  bool stdin_redirected;   // not a terminal

  bool terminal_in_use() const { return !stdout_redirected || !stdin_redirected; }
  // The keyboard terminal, in raw mode; with the keys from a file or pipe,
  // the screen's terminal, with echo off, so that keys typed there are not
  // echoed and its signal keys still act on the whole job.
  int settings_fd() const {
    if (!terminal_in_use()) return -1;
    return stdin_redirected ? STDOUT_FILENO : STDIN_FILENO;
  }
  platform::TerminalUse settings_use() const {
    return stdin_redirected ? platform::TerminalUse::kScreenOnly : platform::TerminalUse::kKeyboard;
  }
};

RunStreams ReadRunStreams(const char* term) {
  const platform::TerminalFamily family = platform::TerminalFamilyFromTerm(term);
  const bool stdout_redirected =
      !platform::IsTerminal(STDOUT_FILENO) || !platform::CanShowScreen(family);
  const bool stdin_redirected = !platform::IsTerminal(STDIN_FILENO);
  return {family, stdout_redirected, stdin_redirected};
}

// After a resume or a resize: the terminal is drawn again from the model.
// The key source runs this whenever a signal wakes its wait.
void RepaintIfRequested(Console& console) {
  if (!platform::TakeRepaintRequest()) return;
  if (console.display != nullptr && console.state.set_up) console.display->Repaint(console.screen);
}

void PutBackTerminalForSignal() {
  platform::WriteTerminalRestoreBytesForSignal();
  platform::RestoreTerminalModeForSignal();
}

bool ResumeTerminalForSignal() {
  return platform::ReenterRawModeAfterResume();
}

// The "Out of memory" of the end at once, written without taking memory.
void WriteStandardOutputNow(std::string_view bytes) {
  platform::WriteAll(STDOUT_FILENO, bytes, -1);
}

// Writes the NO87 echo: the text and CR LF, straight to standard output. On
// a terminal the text's control characters are shown, so that none of them
// acts there (nothing would undo it); elsewhere the text is written as it is.
void WriteNo87Echo(OutputStream& output, const std::string& echo) {
  if (echo.empty()) return;
  if (platform::IsTerminal(STDOUT_FILENO)) {
    output.Write(platform::ShowControls(echo, platform::LocaleCharset().utf8));
  } else {
    output.Write(echo);
  }
  output.Write("\r\n");
  output.Flush();
}

// ==== The console's devices ====

// The console and the devices it is wired to for the run. Filled in place:
// the display and the key decoder keep pointers to the character set and
// the replies.
struct ConsoleDevices {
  ConsoleDevices() = default;
  ConsoleDevices(const ConsoleDevices&) = delete;
  ConsoleDevices& operator=(const ConsoleDevices&) = delete;

  std::unique_ptr<Console> console;
  platform::TerminalCharset charset;
  platform::TerminalReplies replies;  // the terminal's answers, taken out of the keys
  std::unique_ptr<platform::TerminalDisplay> display;  // handed to the display's guard
  platform::TerminalQuestions questions;               // for the terminal that shows the screen
  std::unique_ptr<KeySource> keys;
  platform::TerminalKeySource* terminal_keys = nullptr;  // the keys, when the terminal gives them
};

// The console's display state (the terminal's size), the display in the
// terminal's family and character set, and the questions that the keyboard
// asks it once its keys typed ahead are read (the answers come back behind
// them, on the keyboard terminal, which is in raw mode): the cursor style
// for the put-back. The console's first operation,
// ClearScreen, places the cursor itself, so nothing is waited for before
// the first screen.
void OpenTheDisplay(const RunStreams& streams, bool raw_mode, ConsoleDevices& devices) {
  if (!streams.terminal_in_use()) return;
  devices.charset = platform::LocaleCharset();
  const platform::GlyphBytes* glyphs = devices.charset.utf8 ? nullptr : &devices.charset.glyphs;
  devices.display = platform::OpenDisplay({streams.family, glyphs, &devices.replies});
  if (devices.display == nullptr) return;
  const platform::TerminalSize size = platform::QueryTerminalSize(devices.display->fd());
  devices.console->state.width = size.width;
  devices.console->state.height = size.height;
  if (raw_mode) devices.questions = {devices.display->fd(), streams.family};
}

// The key source: redirected standard input, or the keyboard terminal,
// which asks the questions. Made last, once everything else has its memory:
// from here on the questions may be out, and every way out waits, bounded,
// for their answers before the terminal is put back.
void MakeKeys(const RunStreams& streams, int* read_error, ConsoleDevices& devices) {
  // With the screen on the terminal, a resume or a resize repaints it
  // whatever the keys come from.
  std::function<void()> repaint;
  if (devices.display != nullptr) {
    repaint = [&console = *devices.console] { RepaintIfRequested(console); };
  }
  if (streams.stdin_redirected) {
    devices.keys =
        std::make_unique<platform::StreamKeySource>(STDIN_FILENO, std::move(repaint), read_error);
    return;
  }
  // In a family with no screen (the dumb one) LF is Enter: line-oriented
  // front ends (an editor's shell buffer, a script on a pseudo-terminal)
  // send it so.
  const bool line_feed_is_enter = !platform::CanShowScreen(streams.family);
  auto terminal = std::make_unique<platform::TerminalKeySource>(
      STDIN_FILENO, std::string_view(), std::move(repaint),
      platform::KeyDecoder::Setup{devices.charset.input.get(), &devices.replies,
                                  line_feed_is_enter},
      devices.questions);
  devices.terminal_keys = terminal.get();
  devices.keys = std::move(terminal);
}

// The console wired to the run's devices. The console's grid is reserved
// here, so that a lack of memory is a start-up failure and not an exception
// in the middle of the dialogue.
void MakeConsoleDevices(const RunStreams& streams, bool raw_mode, int* read_error,
                        platform::PosixOutputStream& standard_output, ConsoleDevices& devices) {
  try {
    devices.console = std::make_unique<Console>();
    devices.console->stdout_redirected = streams.stdout_redirected;
    devices.console->stdin_redirected = streams.stdin_redirected;
    devices.console->output = &standard_output;
    OpenTheDisplay(streams, raw_mode, devices);
    ReserveGrid(*devices.console);
    MakeKeys(streams, read_error, devices);
  } catch (const std::bad_alloc&) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  devices.console->keys = devices.keys.get();
}

// ==== The run ====

// The dialogue inside the display's put-back and the end handlers (guards 6
// and 7). False when memory ran out in it (the display has been put back by
// then).
bool RunDialogue(ConsoleDevices& devices) {
  bool memory_failed = false;
  {
    const platform::TerminalDisplayGuard display(*devices.console, std::move(devices.display),
                                                 devices.terminal_keys, memory_failed);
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
bool MakeConsoleAndRunDialogue(const RunStreams& streams, bool raw_mode, int* read_error,
                               platform::PosixOutputStream& standard_output) {
  ConsoleDevices devices;
  MakeConsoleDevices(streams, raw_mode, read_error, standard_output, devices);
  return RunDialogue(devices);
}

// The whole run inside the guards; returns the status of the orderly end.
int StartUpAndRun(const char* const* environment_entries,
                  platform::PosixOutputStream& standard_output) {
  const StartUpEnvironment environment = ReadStartUpEnvironment(environment_entries);
  const NumberEnvironmentGuard number_environment(environment.no87);
  const RunStreams streams = ReadRunStreams(environment.term);
  const platform::SignalHandlersGuard signal_handlers(
      {PutBackTerminalForSignal, ResumeTerminalForSignal},
      streams.terminal_in_use() ? platform::SignalScope::kTerminal
                                : platform::SignalScope::kStandardStreams);
  WriteNo87Echo(standard_output, environment.no87_echo);
  platform::StandardStreamsGuard standard_streams(standard_output, streams.stdout_redirected);
  const platform::RawModeGuard terminal_settings(streams.settings_fd(), streams.settings_use());
  if (!MakeConsoleAndRunDialogue(streams, terminal_settings.active(), standard_streams.read_error(),
                                 standard_output)) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  // The orderly end: standard output written out while a failed write is
  // still an error and not a signal; the guards put their layers back as
  // this returns.
  standard_output.Flush();
  return standard_output.failed() ? kExitFailed : kExitNormal;
}

}  // namespace

int RunProgram(const char* const* environment) {
  platform::OpenClosedStandardStreams();
  platform::PosixOutputStream standard_output(STDOUT_FILENO);
  const MemoryReserveGuard memory_reserve(
      {PutBackTerminalForSignal, &standard_output, WriteStandardOutputNow});
  if (!memory_reserve.held()) EndOutOfMemoryAtOnce();
  try {
    return StartUpAndRun(environment, standard_output);
  } catch (const ProcessExit& exit) {
    return standard_output.failed() ? kExitFailed : exit.status;
  } catch (const std::bad_alloc&) {
    // Memory ran out where no guard ends the run itself (the NO87 echo, the
    // guards' own set-up): every guard has put its layer back by now.
    WriteStartUpFailure(standard_output, kOutOfMemory);
    return kExitFailed;
  } catch (...) {
    // Nothing should get here; if something does, the guards have put
    // their layers back by now, and the run has failed.
    return kExitFailed;
  }
}

}  // namespace veldanor
