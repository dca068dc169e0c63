// The signal handlers of the run: every signal that ends or stops the
// process puts the terminal back first, and the repaint after a resume or a
// resize is requested here (platform/posix/wakeup.h) and done in the program's own
// flow. Start-up installs them, with the put-back and resume actions of the
// terminal display and raw mode, before it changes the terminal. What the
// handlers read is in the signal-state record (signal_state.h).
#pragma once

#include <signal.h>

#include "platform/posix/signal_state.h"

namespace veldanor::platform {

// Holds the signals of a set off for the life of the object; the mask before
// it is put back by the destructor, and what came meanwhile acts then.
class SignalsHeldOff {
 public:
  explicit SignalsHeldOff(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &before_); }
  explicit SignalsHeldOff(int signal_number) : SignalsHeldOff(SetOf(signal_number)) {}
  ~SignalsHeldOff() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  static sigset_t SetOf(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    return set;
  }
  sigset_t before_{};
};

// Which handlers a run needs.
enum class SignalScope {
  // Nothing on a terminal to put back (both standard streams redirected):
  // only SIGPIPE and SIGXFSZ are ignored; every other signal keeps its
  // action, which ends the process as it would anyway.
  kStandardStreams,
  // The terminal is changed: every handler below.
  kTerminal,
};

// Installs the handlers for the life of the object and puts the previous
// dispositions back in its destructor:
// - SIGTERM, SIGHUP, SIGQUIT, SIGINT: put back, then end by the signal
//   (128 + n); a signal that was ignored when the program started stays
//   ignored. While the keyboard terminal is read, its key source holds a
//   BreakHandlerGuard (below), which takes SIGINT over and turns it into
//   the break key; so SIGINT ends the process this way only when the keys
//   come from a redirected standard input, or before the key source exists.
// - Every other signal whose default action ends the process (SIGALRM,
//   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, and SIGPWR,
//   SIGSTKFLT and the real-time signals where the system has them): the
//   same, but only when it has its default action at start-up.
// - SIGTSTP, SIGTTIN, SIGTTOU: put back, then stop (unless ignored at
//   start-up); when the stop cannot happen (an orphaned process group: the
//   program leads its own session) the terminal is taken again at once, as
//   on a resume. A stop while the terminal is another job's (the program is
//   in the background) leaves the terminal alone.
// - SIGCONT: resume_terminal; a repaint request when the terminal may have
//   changed meanwhile (resume_terminal says so, or its size is not the one
//   last drawn). SIGWINCH: repaint request.
// - SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS: put back,
//   then the previous handler (or the default action) takes the signal.
// - SIGPIPE, SIGXFSZ: ignored, so that a write to a closed standard output
//   (or beyond the file size limit) fails instead of ending the program
//   without a word.
// A signal whose previous disposition is kept (as above) is taken and put
// back at once, with the signals held off meanwhile.
class SignalHandlersGuard {
 public:
  explicit SignalHandlersGuard(SignalActions actions, SignalScope scope = SignalScope::kTerminal);
  ~SignalHandlersGuard();
  SignalHandlersGuard(const SignalHandlersGuard&) = delete;
  SignalHandlersGuard& operator=(const SignalHandlersGuard&) = delete;
};

// SIGINT as the break key, for the life of the object (the keyboard
// terminal's key source holds one: posix_keyboard.h). Its handler sets
// signal_state.break_pending and wakes the key wait (wakeup.h); it has no
// SA_RESTART, so that the wait sees the signal. A break left from before is
// forgotten before the handler is in force, so that no SIGINT that comes
// after is lost. A SIGINT ignored until now stays ignored: nothing is
// installed then. The destructor puts the disposition it replaced back.
class BreakHandlerGuard {
 public:
  BreakHandlerGuard();
  ~BreakHandlerGuard();
  BreakHandlerGuard(const BreakHandlerGuard&) = delete;
  BreakHandlerGuard& operator=(const BreakHandlerGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace veldanor::platform
