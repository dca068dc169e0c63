// Signal handlers: each does only async-signal-safe work (the registered
// put-back, sigaction, sigprocmask, raise, the wake-up pipe) and leaves every
// repaint to the program's own flow.
#include "runtime/signals.h"

#include <unistd.h>

#include <cstddef>
#include <iterator>

#include "platform/wakeup.h"

namespace veldanor {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH,
                                   SIGSEGV, SIGBUS,  SIGFPE,  SIGABRT, SIGPIPE};
constexpr std::size_t kSignalCount = std::size(kHandledSignals);

SignalActions actions;
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];

std::size_t SlotOf(int signal_number) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kHandledSignals[i] == signal_number) return i;
  }
  return 0;
}

void PutBackTerminal() {
  if (actions.put_back_terminal != nullptr) actions.put_back_terminal();
}

void Unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Hands the signal to the disposition in force before start-up (the default
// action, as a rule) and lets it act now.
void ReraiseWithPrevious(int signal_number) {
  sigaction(signal_number, &previous[SlotOf(signal_number)], nullptr);
  Unblock(signal_number);
  raise(signal_number);
}

void OnEndingSignal(int signal_number) {
  PutBackTerminal();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  Unblock(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);  // only if the signal did not end the process
}

void OnCrashSignal(int signal_number, siginfo_t* info, void*) {
  PutBackTerminal();
  ReraiseWithPrevious(signal_number);
  // A fault raised by the processor comes again when the handler returns and
  // then meets the previous disposition; a signal sent by kill or abort was
  // raised again above. Should the process still live, end it here.
  const bool from_fault = signal_number != SIGABRT && info != nullptr && info->si_code > 0;
  if (!from_fault) _exit(128 + signal_number);
}

void OnStop(int) {
  PutBackTerminal();
  // Stop with the default action, then take the handler again after SIGCONT.
  struct sigaction stop_action {};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop_action, &ours);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void OnContinue(int) {
  if (actions.resume_terminal != nullptr) actions.resume_terminal();
  platform::RequestRepaint();
}

void OnResize(int) { platform::RequestRepaint(); }

void Install(int signal_number, void (*handler)(int), int flags) {
  const std::size_t slot = SlotOf(signal_number);
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  installed[slot] = sigaction(signal_number, &action, &previous[slot]) == 0;
}

void InstallInfo(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  const std::size_t slot = SlotOf(signal_number);
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  installed[slot] = sigaction(signal_number, &action, &previous[slot]) == 0;
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

SignalHandlersGuard::SignalHandlersGuard(SignalActions signal_actions) {
  actions = signal_actions;
  platform::WakeupReadFd();  // the pipe exists before any handler can write to it
  for (int s : kEndingSignals) {
    if (!IgnoredAtStart(s)) Install(s, OnEndingSignal, 0);
  }
  for (int s : kCrashSignals) InstallInfo(s, OnCrashSignal);
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGPIPE, SIG_IGN, 0);
}

SignalHandlersGuard::~SignalHandlersGuard() {
  for (std::size_t slot = kSignalCount; slot-- > 0;) {
    if (installed[slot]) sigaction(kHandledSignals[slot], &previous[slot], nullptr);
    installed[slot] = false;
  }
  actions = {};
}

}  // namespace veldanor
