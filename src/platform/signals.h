// The signal handlers that stand in for the traps: every signal that ends or
// stops the process puts the terminal back first, and the repaint after a
// resume or a resize is requested here (platform/wakeup.h) and done in the
// program's own flow. Start-up installs them, with the put-back and resume
// actions of the terminal display and raw mode, before it changes the
// terminal. What the handlers read is in the signal-state record
// (signal_state.h).
#pragma once

#include "platform/signal_state.h"

namespace veldanor::platform {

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
//   ignored. While the keyboard terminal is read, its key source takes
//   SIGINT over and turns it into the break key (posix_keyboard.h);
//   so SIGINT ends the process this way only when the keys come from a
//   redirected standard input, or before the key source exists.
// - Every other signal whose default action ends the process (SIGALRM,
//   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT,
//   the real-time signals): the same, but only when it has its default
//   action at start-up.
// - SIGTSTP: put back, then stop (unless ignored at start-up); when the
//   stop cannot happen (an orphaned process group: the program leads its
//   own session) the terminal is taken again at once, as on a resume.
// - SIGCONT: resume_terminal, repaint request. SIGWINCH: repaint request.
// - SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS: put back,
//   then the previous handler (or the default action) takes the signal.
// - SIGPIPE, SIGXFSZ: ignored, so that a write to a closed standard output
//   (or beyond the file size limit) fails instead of ending the program
//   without a word.
// Each disposition is read from the call that installs the handler; one
// that must be kept is put back at once, with the signals blocked meanwhile.
class SignalHandlersGuard {
 public:
  explicit SignalHandlersGuard(SignalActions actions, SignalScope scope = SignalScope::kTerminal);
  ~SignalHandlersGuard();
  SignalHandlersGuard(const SignalHandlersGuard&) = delete;
  SignalHandlersGuard& operator=(const SignalHandlersGuard&) = delete;
};

}  // namespace veldanor::platform
