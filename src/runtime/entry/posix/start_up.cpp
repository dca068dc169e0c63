// The POSIX platform of the run (run.h): the terminal's guards and devices.
// Before anything, a standard stream that is closed is opened on /dev/null,
// so that no descriptor the program opens itself (the wake-up pipe, the
// controlling terminal) can take its number; then the reserve for the end
// when memory runs out is taken, before anything else takes memory.
//
// Here the POSIX platform meets the console: the display, the key source and
// standard output are made here and handed to the Console's ports
// (console/ports.h); the signal handlers get the terminal's put-back and
// resume; the key source gets the repaint that a resize or a resume asks for.
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "platform/posix/charset.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/display_guard.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/raw_mode.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/terminal_display.h"
#include "platform/posix/terminal_queries.h"
#include "platform/posix/wakeup.h"
#include "platform/posix/write_all.h"
#include "runtime/environment.h"
#include "runtime/out_of_memory.h"
#include "runtime/run.h"
#include "terminal/controls_shown.h"
#include "terminal/terminal_family.h"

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
  platform::WriteTerminalPutBackForSignal();
  platform::RestoreTerminalModeForSignal();
}

bool ResumeTerminalForSignal() {
  return platform::ReenterRawModeAfterResume();
}

// The "Out of memory" of the end at once, written without taking memory.
void WriteStandardOutputNow(std::string_view bytes) {
  platform::WriteAll(STDOUT_FILENO, bytes, -1);
}

// The NO87 echo as the run writes it: on a terminal with its control
// characters shown, so that none of them acts there (nothing would undo
// it); elsewhere the text as it is.
std::string ShownNo87Echo(const std::string& echo) {
  if (!echo.empty() && platform::IsTerminal(STDOUT_FILENO)) {
    return platform::ShowControls(echo, platform::LocaleCharset().utf8);
  }
  return echo;
}

// ==== The platform's guards and devices ====

// The guards, in the order they are installed: the signal handlers, before
// the terminal is changed, so that a signal that ends the process at any
// later point finds the put-back ready (with no terminal to put back, only
// SIGPIPE and SIGXFSZ are ignored); then the NO87 echo, the first output: a
// closed standard output makes it fail, not end the run, and the terminal
// still has its own settings; the standard streams' end, which reports a
// failed read or write on standard error once the terminal is back, while
// SIGPIPE is still ignored; the terminal's settings, before the display,
// because the terminal's answers to the start-up questions must arrive in
// raw mode (unechoed). The members are destroyed in reverse order.
class PosixGuards final : public PlatformGuards {
 public:
  PosixGuards(const StartUpEnvironment& environment, platform::PosixOutputStream& standard_output)
      : streams_(ReadRunStreams(environment.term)),
        signal_handlers_({PutBackTerminalForSignal, ResumeTerminalForSignal},
                         streams_.terminal_in_use() ? platform::SignalScope::kTerminal
                                                    : platform::SignalScope::kStandardStreams),
        no87_echo_(WriteNo87Echo(standard_output, ShownNo87Echo(environment.no87_echo))),
        standard_streams_(standard_output, streams_.stdout_redirected),
        terminal_settings_(streams_.settings_fd(), streams_.settings_use()) {}

  // The console's display state (the terminal's size), the display in the
  // terminal's family and character set, and the questions that the keyboard
  // asks it once its keys typed ahead are read (the answers come back behind
  // them, on the keyboard terminal, which is in raw mode): the cursor style
  // for the put-back. The console's first operation, ClearScreen, places the
  // cursor itself, so nothing is waited for before the first screen.
  void OpenDisplay(Console& console) override {
    console.stdout_redirected = streams_.stdout_redirected;
    console.stdin_redirected = streams_.stdin_redirected;
    if (!streams_.terminal_in_use()) return;
    charset_ = platform::LocaleCharset();
    const platform::GlyphBytes* glyphs = charset_.utf8 ? nullptr : &charset_.glyphs;
    display_ = platform::OpenDisplay({streams_.family, glyphs, &replies_});
    if (display_ == nullptr) return;
    const platform::TerminalSize size = platform::QueryTerminalSize(display_->fd());
    console.state.width = size.width;
    console.state.height = size.height;
    if (terminal_settings_.active()) questions_ = {display_->fd(), streams_.family};
  }

  // The key source: redirected standard input, or the keyboard terminal,
  // which asks the questions. From here on the questions may be out, and
  // every way out waits, bounded, for their answers before the terminal is
  // put back.
  void MakeKeys(Console& console) override {
    // With the screen on the terminal, a resume or a resize repaints it
    // whatever the keys come from.
    std::function<void()> repaint;
    if (display_ != nullptr) repaint = [&console] { RepaintIfRequested(console); };
    if (streams_.stdin_redirected) {
      keys_ = std::make_unique<platform::StreamKeySource>(STDIN_FILENO, std::move(repaint),
                                                          standard_streams_.read_error());
    } else {
      // In a family with no screen (the dumb one) LF is Enter: line-oriented
      // front ends (an editor's shell buffer, a script on a pseudo-terminal)
      // send it so.
      const bool line_feed_is_enter = !platform::CanShowScreen(streams_.family);
      auto terminal = std::make_unique<platform::TerminalKeySource>(
          STDIN_FILENO, std::string_view(), std::move(repaint),
          platform::KeyDecoder::Setup{charset_.input.get(), &replies_, line_feed_is_enter},
          questions_);
      terminal_keys_ = terminal.get();
      keys_ = std::move(terminal);
    }
    console.keys = keys_.get();
  }

  void UseDisplay(Console& console, bool& memory_failed) override {
    display_guard_.emplace(console, std::move(display_), terminal_keys_, memory_failed);
  }
  void PutBackDisplay() override { display_guard_.reset(); }

 private:
  const RunStreams streams_;
  const platform::SignalHandlersGuard signal_handlers_;
  const bool no87_echo_;
  platform::StandardStreamsGuard standard_streams_;
  const platform::RawModeGuard terminal_settings_;
  // The devices, filled in place: the display and the key decoder keep
  // pointers to the character set and the replies.
  platform::TerminalCharset charset_;
  platform::TerminalReplies replies_;  // the terminal's answers, taken out of the keys
  std::unique_ptr<platform::TerminalDisplay> display_;  // handed to the display's guard
  platform::TerminalQuestions questions_;               // for the terminal that shows the screen
  std::unique_ptr<KeySource> keys_;
  platform::TerminalKeySource* terminal_keys_ = nullptr;  // the keys, when the terminal gives them
  std::optional<platform::TerminalDisplayGuard> display_guard_;
};

class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(platform::PosixOutputStream& standard_output)
      : standard_output_(standard_output) {}
  OutputStream& StandardOutput() override { return standard_output_; }
  std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment& environment) override {
    return std::make_unique<PosixGuards>(environment, standard_output_);
  }

 private:
  platform::PosixOutputStream& standard_output_;
};

}  // namespace
}  // namespace veldanor

// The command line is not read; the environment is (NO87 and TERM).
int main() {
  using namespace veldanor;
  platform::OpenClosedStandardStreams();
  platform::PosixOutputStream standard_output(STDOUT_FILENO);
  const MemoryReserveGuard memory_reserve(
      {PutBackTerminalForSignal, &standard_output, WriteStandardOutputNow});
  if (!memory_reserve.held()) EndOutOfMemoryAtOnce();
  PosixPlatform platform(standard_output);
  return Run(platform, ReadStartUpEnvironment(environ));
}
