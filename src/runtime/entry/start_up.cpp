// The start-up layers and the process entry's run. Each layer is an object
// whose constructor installs what it replaces and whose destructor puts it
// back, so they are put back in reverse order on every end that is not a
// fatal signal: the orderly end returns through them; the other ends
// unwind through them with ProcessExit from ShutDown.
//
// Before the layers, a standard stream that is closed is opened on
// /dev/null, so that no descriptor the program opens itself (the wake-up
// pipe, the controlling terminal) can take its number.
//
// The layers, in the order they are installed:
//   1. number environment and NO87 (the echo comes before any other output)
//   2. the redirection flags (standard output, then standard input); read
//      first because they decide which signal handlers the run needs; a
//      terminal that cannot place its cursor (TERM=dumb or none) counts as
//      redirected standard output
//   3. the signal handlers (in place of the processor traps), before the
//      terminal is changed, so that a signal that ends the process at any
//      later point finds the put-back ready; with no terminal to put back,
//      only SIGPIPE and SIGXFSZ are ignored
//   4. the standard streams' end: a failed read or write is reported on
//      standard error once the terminal is back, while SIGPIPE is still
//      ignored; on a terminal of the dumb family the last line is ended
//   5. the terminal's settings: raw mode on the keyboard terminal (in
//      place of the Ctrl-Break checking), or on the screen's terminal alone
//      echo and output processing off; they come before the display state
//      because the terminal's answers to the start-up questions must arrive
//      in raw mode (unechoed)
//   6. ConsoleState: terminal size, the display and keys, in the terminal's
//      family and character set; the keyboard asks the terminal its
//      questions (the cursor style for the put-back, whether REP is
//      honoured) once nothing typed ahead is waiting, and reads the answers
//      among the keys whenever they come: the console's first operation,
//      ClearScreen, places the cursor itself, so nothing is waited for
//      before the first screen; every end waits, bounded, for the answers
//      still on their way before the terminal is put back
//   7. the run-time error and break handlers (runtime/termination.h)
// There are no operating-system version tests: on Linux every version that
// runs the program has what it needs, so neither test applies.
//
// The orderly end writes standard output out before any layer is put back
// (the other ends do so in ShutDown), so that a failed write is an error
// and not a signal whatever the amount of output. Memory that runs out
// after start-up ends the run as the start-up failure "Out of memory" once
// the display is put back.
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
#include "platform/posix_keyboard.h"
#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal_display.h"
#include "platform/terminal_family.h"
#include "platform/terminal_queries.h"
#include "platform/wakeup.h"
#include "platform/write_all.h"
#include "runtime/errors/message_table.h"
#include "runtime/frame/error_report.h"
#include "runtime/frame/out_of_memory.h"
#include "runtime/frame/termination.h"

namespace veldanor {
namespace {

// ==== Layer 1: the number environment ====

class NumberEnvironmentLayer {
 public:
  explicit NumberEnvironmentLayer(bool use_software) { SetUpNumberEnvironment(use_software); }
  ~NumberEnvironmentLayer() { RestoreNumberEnvironment(); }
  NumberEnvironmentLayer(const NumberEnvironmentLayer&) = delete;
  NumberEnvironmentLayer& operator=(const NumberEnvironmentLayer&) = delete;
};

// ==== Layer 4: standard output's end ====

// Ends the last line where the stream form is on a terminal, and reports a
// failed read of standard input and a failed write to standard output, once
// everything installed after it has been put back (the terminal is in its
// own settings again).
class StandardOutputLayer {
 public:
  StandardOutputLayer(platform::PosixOutputStream& output, const int& input_error)
      : output_(output), input_error_(input_error) {}
  ~StandardOutputLayer() {
    output_.FinishLine();
    output_.Flush();
    if (input_error_ != 0) platform::ReportReadError(input_error_);
    if (output_.failed()) platform::ReportWriteError(output_.error());
  }
  StandardOutputLayer(const StandardOutputLayer&) = delete;
  StandardOutputLayer& operator=(const StandardOutputLayer&) = delete;

 private:
  platform::PosixOutputStream& output_;
  const int& input_error_;  // the errno of a failed read of standard input, or 0
};

// ==== Layer 6: the display ====

// Puts the terminal back at the end once the console has drawn on it: the
// model is shown one last time (so the cursor stands where the program left
// it), the terminal's answers still on their way are taken (the cursor
// style among them), then the terminal's modes, colours and cursor are
// reset. When memory runs out (for that last update, or before it) the
// terminal is put back as it stands and `memory_failed` is set.
class DisplayLayer {
 public:
  DisplayLayer(Console& console, std::unique_ptr<platform::TerminalDisplay> display,
               platform::TerminalKeySource* answering_keys, bool& memory_failed)
      : console_(console),
        display_(std::move(display)),
        answering_keys_(answering_keys),
        memory_failed_(memory_failed) {
    console_.display = display_.get();
  }
  ~DisplayLayer() {
    if (display_ != nullptr && console_.state.set_up && !memory_failed_) {
      try {
        display_->Show(console_.screen);
      } catch (const std::bad_alloc&) {
        memory_failed_ = true;
      }
    }
    if (answering_keys_ != nullptr) answering_keys_->AwaitAnswers();
    if (display_ != nullptr && console_.state.set_up) {
      try {
        display_->Restore();
      } catch (const std::bad_alloc&) {
        // The reserve is free now (runtime/out_of_memory.h): a second try
        // has memory, or ends the run at once.
        memory_failed_ = true;
        display_->Restore();
      }
    }
    console_.display = nullptr;
  }
  DisplayLayer(const DisplayLayer&) = delete;
  DisplayLayer& operator=(const DisplayLayer&) = delete;

 private:
  Console& console_;
  std::unique_ptr<platform::TerminalDisplay> display_;
  platform::TerminalKeySource* answering_keys_;  // nullptr: the keys come from elsewhere
  bool& memory_failed_;
};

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

void ResumeTerminalForSignal() {
  platform::ReenterRawModeAfterResume();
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

// Layers 6 and 7 and the dialogue. False when memory ran out after
// start-up (the display has been put back by then).
bool RunDialogue(platform::PosixOutputStream& standard_output, bool stdin_redirected,
                 bool stdout_redirected, platform::TerminalFamily family,
                 const platform::RawModeGuard& raw_mode, int& input_error) {
  // Layer 6: the console and the display state: terminal size, family and
  // character set. The console's grid is reserved here, so that a lack of
  // memory is a start-up failure and not an exception in the middle of the
  // dialogue.
  std::unique_ptr<Console> console;
  platform::TerminalCharset charset;
  platform::TerminalReplies replies;  // the terminal's answers, taken out of the keys
  std::unique_ptr<platform::TerminalDisplay> display;
  std::unique_ptr<KeySource> keys;
  platform::TerminalKeySource* terminal_keys = nullptr;
  try {
    console = std::make_unique<Console>();
    console->stdout_redirected = stdout_redirected;
    console->stdin_redirected = stdin_redirected;
    console->output = &standard_output;
    if (!stdin_redirected || !stdout_redirected) {
      charset = platform::LocaleCharset();
      display = platform::OpenDisplay({family, charset.utf8 ? nullptr : &charset.glyphs, &replies});
    }
    // The questions for the terminal that shows the screen; the keyboard
    // asks them once its keys typed ahead are read (the answers come back
    // behind them, on the keyboard terminal, which is in raw mode).
    platform::TerminalQuestions questions;
    if (display != nullptr) {
      const platform::TerminalSize size = platform::QueryTerminalSize(display->fd());
      console->state.width = size.width;
      console->state.height = size.height;
      if (raw_mode.active()) questions = {display->fd(), family, size.width};
    }
    const GridSize grid = SetUpGridSize(console->state);
    console->screen.cells.reserve(static_cast<std::size_t>(grid.width) *
                                  static_cast<std::size_t>(grid.height));
    // With the screen on the terminal, a resume or a resize repaints it
    // whatever the keys come from.
    std::function<void()> repaint;
    if (display != nullptr) repaint = [&console = *console] { RepaintIfRequested(console); };
    // Made last, once everything else has its memory: from here on the
    // questions may be out, and every way out waits for their answers.
    if (stdin_redirected) {
      keys = std::make_unique<platform::StreamKeySource>(STDIN_FILENO, std::move(repaint),
                                                         &input_error);
    } else {
      // In a family with no screen (the dumb one) LF is Enter: line-oriented
      // front ends (an editor's shell buffer, a script on a
      // pseudo-terminal) send it so.
      const bool line_feed_is_enter = !platform::CanShowScreen(family);
      auto terminal = std::make_unique<platform::TerminalKeySource>(
          STDIN_FILENO, std::string_view(), std::move(repaint),
          platform::KeyDecoder::Setup{charset.input.get(), &replies, line_feed_is_enter},
          questions);
      terminal_keys = terminal.get();
      keys = std::move(terminal);
    }
  } catch (const std::bad_alloc&) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  console->keys = keys.get();
  bool memory_failed = false;
  {
    DisplayLayer display_layer(*console, std::move(display), terminal_keys, memory_failed);

    // Layer 7: the run-time error and break handlers.
    EndHandlersGuard end_handlers(*console);

    // The string area needs no set-up; every program variable starts at 0.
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
int StartUpAndRun(const char* const* environment, platform::PosixOutputStream& standard_output) {
  // Layer 1: NO87 chooses the software arithmetic; its text is echoed first.
  const No87Setting no87 = ReadNo87(environment);
  NumberEnvironmentLayer number_environment(no87.found);

  // Layer 2: the redirection flags, standard output first.
  const platform::TerminalFamily family = platform::TerminalFamilyFromEnvironment(environment);
  const bool stdout_redirected =
      !platform::IsTerminal(STDOUT_FILENO) || !platform::CanShowScreen(family);
  const bool stdin_redirected = !platform::IsTerminal(STDIN_FILENO);
  const bool terminal_in_use = !stdout_redirected || !stdin_redirected;

  // Layer 3: the signal handlers; they change nothing that shows.
  platform::SignalHandlersGuard signal_handlers(
      {PutBackTerminalForSignal, ResumeTerminalForSignal},
      terminal_in_use ? platform::SignalScope::kTerminal : platform::SignalScope::kStandardStreams);
  WriteNo87Echo(standard_output, no87.echo);

  // Layer 4: standard output's end. On a terminal that shows the stream form
  // (the dumb family) the run ends on a line of its own.
  if (stdout_redirected && platform::IsTerminal(STDOUT_FILENO)) {
    standard_output.EndRunOnALineOfItsOwn();
  }
  int input_error = 0;
  StandardOutputLayer standard_output_layer(standard_output, input_error);

  // Layer 5: the terminal's settings. Raw mode, with the signal keys off, on
  // the keyboard terminal; when the keys come from a file or pipe, only echo
  // and output processing off on the screen's terminal, so that keys typed
  // there are not echoed and its signal keys still act on the whole job.
  const int terminal_fd = !terminal_in_use ? -1 : stdin_redirected ? STDOUT_FILENO : STDIN_FILENO;
  platform::RawModeGuard raw_mode(terminal_fd, stdin_redirected ? platform::TerminalUse::kScreenOnly
                                                                : platform::TerminalUse::kKeyboard);

  if (!RunDialogue(standard_output, stdin_redirected, stdout_redirected, family, raw_mode,
                   input_error)) {
    FailStartUp(standard_output, kOutOfMemory);
  }
  // The orderly end: standard output written out while a failed write is
  // still an error and not a signal; the layers are put back as this returns.
  standard_output.Flush();
  return standard_output.failed() ? kExitFailed : kExitNormal;
}

}  // namespace

int RunProgram(const char* const* environment) {
  platform::OpenClosedStandardStreams();
  platform::PosixOutputStream standard_output(STDOUT_FILENO);
  // Before anything else takes memory: the reserve for the end when memory
  // runs out. Without it the run cannot start.
  const MemoryReserveGuard memory_reserve(
      {PutBackTerminalForSignal, &standard_output, WriteStandardOutputNow});
  if (!memory_reserve.held()) EndOutOfMemoryAtOnce();
  try {
    return StartUpAndRun(environment, standard_output);
  } catch (const ProcessExit& exit) {
    return standard_output.failed() ? kExitFailed : exit.status;
  } catch (const std::bad_alloc&) {
    // Memory ran out where no layer ends the run itself (the NO87 echo, the
    // layers' own set-up): every layer has been put back by now.
    WriteStartUpFailure(standard_output, kOutOfMemory);
    return kExitFailed;
  } catch (...) {
    // Nothing should get here; if something does, the layers have been put
    // back by now, and the run has failed.
    return kExitFailed;
  }
}

}  // namespace veldanor
