// The signal handlers that stand in for the traps: every signal that ends or
// stops the process puts the terminal back first, and the repaint after a
// resume or a resize is requested here (platform/wakeup.h) and done in the
// program's own flow. Start-up installs them, with the put-back and resume
// actions of the terminal display and raw mode, before it changes the
// terminal.
#pragma once

#include <signal.h>

namespace veldanor::platform {

// What a handler does to put the terminal back before the process ends or
// stops: restore bytes and termios, nothing else. Must be async-signal-safe.
using SignalAction = void (*)();

// What the SIGCONT handler does to take the terminal again after a stop
// (termios back to raw mode). Must be async-signal-safe.
struct SignalActions {
  SignalAction put_back_terminal = nullptr;
  SignalAction resume_terminal = nullptr;
};

// Installs the handlers for the life of the object and puts the previous
// dispositions back in its destructor:
// - SIGTERM, SIGHUP, SIGQUIT, SIGINT: put back, then end by the signal
//   (128 + n); a signal that was ignored when the program started stays
//   ignored. While the keyboard terminal is read, its key source takes
//   SIGINT over and turns it into the break key (posix_keyboard.h);
//   so SIGINT ends the process this way only when the keys come from a
//   redirected standard input, or before the key source exists.
// - Every other signal whose default action ends the process (SIGALRM,
//   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT,
//   the real-time signals): the same, but only when it has its default
//   action at start-up.
// - SIGTSTP: put back, then stop; SIGCONT: resume_terminal, repaint request.
// - SIGWINCH: repaint request.
// - SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS: put back,
//   then the previous handler (or the default action) takes the signal.
// - SIGPIPE, SIGXFSZ: ignored, so that a write to a closed standard output
//   (or beyond the file size limit) fails instead of ending the program
//   without a word.
class SignalHandlersGuard {
 public:
  explicit SignalHandlersGuard(SignalActions actions);
  ~SignalHandlersGuard();
  SignalHandlersGuard(const SignalHandlersGuard&) = delete;
  SignalHandlersGuard& operator=(const SignalHandlersGuard&) = delete;
};

}  // namespace veldanor::platform
