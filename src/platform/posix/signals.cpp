// Every handler does only async-signal-safe work: the registered put-back,
// sigaction, sigprocmask, raise and the wake-up pipe.
#include "platform/posix/signals.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/wakeup.h"

namespace veldanor::platform {
namespace {

// Signals whose default action ends the process. The others, and the
// real-time signals, are taken only while they still have the default
// action, so that a handler that someone else installed (a profiler's
// SIGPROF, say) keeps working.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kOtherEndingSignals[] = {
    SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals that a fault raises (or that abort, a trap instruction or a
// refused system call raise).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};
// Signals whose default action stops the process (SIGSTOP cannot be taken).
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// The signals taken, in the order they were taken, so that the destructor
// puts them back the other way round. Not read by the handlers.
int installed_order[NSIG];
int installed_count = 0;

void PutBackTerminal() {
  if (signal_state.actions.put_back_terminal != nullptr) signal_state.actions.put_back_terminal();
}

// The terminal taken again and the screen drawn again, after a stop that
// did not happen (the terminal was put back for it).
void TakeTerminalAgain() {
  if (signal_state.actions.resume_terminal != nullptr) signal_state.actions.resume_terminal();
  RequestRepaint();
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

// The disposition that runs handler (or is SIG_DFL, SIG_IGN), with no
// signal held off beyond the one taken.
struct sigaction ActionOf(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

struct sigaction DefaultAction() {
  return ActionOf(SIG_DFL, 0);
}

void OnEndingSignal(int signal_number) {
  PutBackTerminal();
  RaiseWith(signal_number, DefaultAction());
  _exit(128 + signal_number);  // only if the signal did not end the process
}

void OnCrashSignal(int signal_number, siginfo_t* info, void*) {
  PutBackTerminal();
  // The disposition in force before start-up: the default action, as a rule.
  RaiseWith(signal_number, signal_state.previous[signal_number]);
  // A fault raised by the processor comes again when the handler returns and
  // then meets the previous disposition; a signal sent by kill or abort was
  // raised again above. Should the process still live, end it here.
  const bool from_fault = signal_number != SIGABRT && info != nullptr && info->si_code > 0;
  if (!from_fault) _exit(128 + signal_number);
}

// Whether the terminal that the run changed belongs to the program's job
// now (its foreground process group); true when there is none, or it cannot
// tell.
bool TerminalIsOurs() {
  int fd = signal_state.modes_fd.load();
  if (fd < 0) fd = signal_state.put_back_fd.load();
  if (fd < 0) return true;
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

// A job in the background leaves the terminal alone while it is another
// job's: that job's settings stay as it has them (a resume sent there by
// `bg` takes raw mode again, which the kernel answers with SIGTTOU).
void OnStop(int signal_number) {
  const int saved_errno = errno;
  const bool ours = TerminalIsOurs();
  if (ours) PutBackTerminal();
  // Stop with the default action, then take the handler again after SIGCONT.
  signal_state.resumed.store(false);
  struct sigaction handler {};
  RaiseWith(signal_number, DefaultAction(), &handler);
  sigaction(signal_number, &handler, nullptr);
  // The SIGCONT handler has run if the process stopped; the kernel discards
  // the stop of a process group that no shell controls.
  if (!signal_state.resumed.load() && ours) TakeTerminalAgain();
  errno = saved_errno;
}

// A continue takes the terminal again, and draws the screen again only when
// the terminal may have changed meanwhile: a continue after a stop that no
// one noticed (stops and continues that ration the processor's time, a
// continue sent to a running process) writes nothing.
void OnContinue(int) {
  const int saved_errno = errno;
  signal_state.resumed.store(true);
  const ResumeAction resume = signal_state.actions.resume_terminal;
  const bool changed = resume == nullptr || resume();
  // The terminal was another program's: what the keys held of a key is cut.
  if (changed) signal_state.stops.fetch_add(1);
  if (changed || ShownSizeChanged()) RequestRepaint();
  errno = saved_errno;
}

void OnResize(int) {
  RequestRepaint();
}

bool IsDisposition(const struct sigaction& action, void (*disposition)(int)) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == disposition;
}

// Installs the action; the disposition it replaces goes into the record.
void Take(int signal_number, const struct sigaction& action) {
  if (signal_number <= 0 || signal_number >= NSIG || installed_count >= NSIG) return;
  if (sigaction(signal_number, &action, &signal_state.previous[signal_number]) == 0) {
    installed_order[installed_count++] = signal_number;
  }
}

// Takes the signal; a previous disposition that must be kept (`keep`) is
// put back at once.
void Install(int signal_number, void (*handler)(int), int flags,
             bool (*keep)(const struct sigaction&) = nullptr) {
  const int before = installed_count;
  Take(signal_number, ActionOf(handler, flags));
  if (keep != nullptr && installed_count > before && keep(signal_state.previous[signal_number])) {
    sigaction(signal_number, &signal_state.previous[signal_number], nullptr);
    --installed_count;
  }
}

void InstallInfo(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  Take(signal_number, action);
}

bool WasIgnored(const struct sigaction& previous) {
  return IsDisposition(previous, SIG_IGN);
}
bool WasNotDefault(const struct sigaction& previous) {
  return !IsDisposition(previous, SIG_DFL);
}

// Installs `action` for the signal, the disposition it replaces going into
// `previous`, unless that disposition was SIG_IGN: it is then put back at
// once and the signal stays ignored; the signal is held off meanwhile. True
// when `action` is in force.
bool InstallUnlessIgnored(int signal_number, const struct sigaction& action,
                          struct sigaction* previous) {
  // As in SignalHandlersGuard: a signal that comes meanwhile meets the
  // disposition settled.
  const SignalsHeldOff held_off(signal_number);
  if (sigaction(signal_number, &action, previous) != 0) return false;
  if (!WasIgnored(*previous)) return true;
  sigaction(signal_number, previous, nullptr);
  return false;
}

// The break key: taken in the program's flow, at the key wait.
void OnInterrupt(int) {
  signal_state.break_pending.store(true);
  WakeFromSignal();
}

}  // namespace

SignalHandlersGuard::SignalHandlersGuard(SignalActions signal_actions, SignalScope scope) {
  signal_state.actions = signal_actions;
  installed_count = 0;
  if (scope == SignalScope::kTerminal) {
    WakeupReadFd();  // the pipe exists before any handler can write to it
    // A signal that comes while its disposition is being read and perhaps
    // put back waits until it is settled, then meets the right one (a
    // pending signal whose SIG_IGN is put back is discarded).
    sigset_t all;
    sigfillset(&all);
    for (int s : kCrashSignals) sigdelset(&all, s);
    const SignalsHeldOff held_off(all);
    for (int s : kEndingSignals) Install(s, OnEndingSignal, 0, WasIgnored);
    for (int s : kOtherEndingSignals) Install(s, OnEndingSignal, 0, WasNotDefault);
#ifdef VELDANOR_HAVE_SIGRTMIN  // a system without real-time signals has none to take
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Install(s, OnEndingSignal, 0, WasNotDefault);
#endif
    for (int s : kCrashSignals) InstallInfo(s, OnCrashSignal);
    for (int s : kStopSignals) Install(s, OnStop, SA_RESTART, WasIgnored);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    for (int s : kIgnoredSignals) Install(s, SIG_IGN, 0);
  } else {
    for (int s : kIgnoredSignals) Install(s, SIG_IGN, 0);
  }
}

SignalHandlersGuard::~SignalHandlersGuard() {
  while (installed_count > 0) {
    const int s = installed_order[--installed_count];
    sigaction(s, &signal_state.previous[s], nullptr);
  }
  signal_state.actions = {};
}

BreakHandlerGuard::BreakHandlerGuard() {
  WakeupReadFd();  // the pipe must exist before the handler can write to it
  // A break left from an earlier key source is forgotten before the handler
  // is in force, so that no SIGINT that comes after is lost.
  signal_state.break_pending.store(false);
  // No SA_RESTART: the key wait must see the signal.
  installed_ = InstallUnlessIgnored(SIGINT, ActionOf(OnInterrupt, 0), &previous_);
  ReachHandOver(HandOver::kBreakHandlerSet);
}

BreakHandlerGuard::~BreakHandlerGuard() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace veldanor::platform
