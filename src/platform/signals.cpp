// Signal handlers: each does only async-signal-safe work (the registered
// put-back, sigaction, sigprocmask, raise, the wake-up pipe) and leaves every
// repaint to the program's own flow.
#include "platform/signals.h"

#include <unistd.h>

#include "platform/wakeup.h"

namespace veldanor::platform {
namespace {

// Signals whose default action ends the process. SIGTERM, SIGHUP, SIGQUIT
// and SIGINT are always taken (unless ignored at start; while the keyboard
// terminal is read, its key source takes SIGINT over as the break key and
// puts this handler back afterwards); the others, and the real-time
// signals, only while they still have the default action, so that a handler
// that someone else installed (a profiler's SIGPROF, say) keeps working.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kOtherEndingSignals[] = {
    SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals that a fault raises (or that abort, a trap instruction or a
// refused system call raise).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};
// Ignored, so that a write to a closed standard output, or one beyond the
// file size limit, fails instead of ending the program without a word.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// What the handlers do to put the terminal back and to take it again.
SignalActions installed_actions;
// Indexed by signal number; `installed_order` lists the signals in the order
// they were installed, so that the destructor puts them back the other way
// round.
struct sigaction previous_dispositions[NSIG];
int installed_order[NSIG];
int installed_count = 0;

void PutBackTerminal() {
  if (installed_actions.put_back_terminal != nullptr) installed_actions.put_back_terminal();
}

void Unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Puts `disposition` in force for the signal (keeping the one it replaces
// in `replaced` when given) and lets the signal act now.
void RaiseWith(int signal_number, const struct sigaction& disposition,
               struct sigaction* replaced = nullptr) {
  sigaction(signal_number, &disposition, replaced);
  Unblock(signal_number);
  raise(signal_number);
}

struct sigaction DefaultAction() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return action;
}

void OnEndingSignal(int signal_number) {
  PutBackTerminal();
  RaiseWith(signal_number, DefaultAction());
  _exit(128 + signal_number);  // only if the signal did not end the process
}

void OnCrashSignal(int signal_number, siginfo_t* info, void*) {
  PutBackTerminal();
  // The disposition in force before start-up: the default action, as a rule.
  RaiseWith(signal_number, previous_dispositions[signal_number]);
  // A fault raised by the processor comes again when the handler returns and
  // then meets the previous disposition; a signal sent by kill or abort was
  // raised again above. Should the process still live, end it here.
  const bool from_fault = signal_number != SIGABRT && info != nullptr && info->si_code > 0;
  if (!from_fault) _exit(128 + signal_number);
}

void OnStop(int) {
  PutBackTerminal();
  // Stop with the default action, then take the handler again after SIGCONT.
  struct sigaction ours {};
  RaiseWith(SIGTSTP, DefaultAction(), &ours);
  sigaction(SIGTSTP, &ours, nullptr);
}

void OnContinue(int) {
  if (installed_actions.resume_terminal != nullptr) installed_actions.resume_terminal();
  RequestRepaint();
}

void OnResize(int) {
  RequestRepaint();
}

void Take(int signal_number, const struct sigaction& action) {
  if (signal_number <= 0 || signal_number >= NSIG || installed_count >= NSIG) return;
  if (sigaction(signal_number, &action, &previous_dispositions[signal_number]) == 0) {
    installed_order[installed_count++] = signal_number;
  }
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  Take(signal_number, action);
}

void InstallInfo(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  Take(signal_number, action);
}

bool HasDisposition(int signal_number, void (*disposition)(int)) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == disposition;
}
bool IgnoredAtStart(int signal_number) {
  return HasDisposition(signal_number, SIG_IGN);
}
bool DefaultAtStart(int signal_number) {
  return HasDisposition(signal_number, SIG_DFL);
}

}  // namespace

SignalHandlersGuard::SignalHandlersGuard(SignalActions signal_actions) {
  installed_actions = signal_actions;
  WakeupReadFd();  // the pipe exists before any handler can write to it
  installed_count = 0;
  for (int s : kEndingSignals) {
    if (!IgnoredAtStart(s)) Install(s, OnEndingSignal, 0);
  }
  for (int s : kOtherEndingSignals) {
    if (DefaultAtStart(s)) Install(s, OnEndingSignal, 0);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (DefaultAtStart(s)) Install(s, OnEndingSignal, 0);
  }
  for (int s : kCrashSignals) InstallInfo(s, OnCrashSignal);
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  for (int s : kIgnoredSignals) Install(s, SIG_IGN, 0);
}

SignalHandlersGuard::~SignalHandlersGuard() {
  while (installed_count > 0) {
    const int s = installed_order[--installed_count];
    sigaction(s, &previous_dispositions[s], nullptr);
  }
  installed_actions = {};
}

}  // namespace veldanor::platform
