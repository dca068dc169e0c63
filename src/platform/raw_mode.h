// Raw mode of the keyboard terminal: every key reaches the program as it is
// typed, without echo, line editing or signal keys (Ctrl-C arrives as code 3).
// Start-up holds a RawModeGuard, and gives the signal handlers (signals.h)
// the two functions below to call around a stop (SIGTSTP) and a resume
// (SIGCONT).
#pragma once

namespace veldanor::platform {

// Saves the terminal's settings once and switches fd to raw mode; the
// destructor puts the saved settings back. If fd is not a terminal, or its
// settings cannot be read, nothing is changed and active() is false.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// Async-signal-safe: puts the saved settings back (one tcsetattr, nothing
// else). Does nothing when no guard is active.
void RestoreTerminalModeForSignal() noexcept;

// Async-signal-safe: switches back to raw mode after a resume (SIGCONT).
// Does nothing when no guard is active.
void ReenterRawModeAfterResume() noexcept;

}  // namespace veldanor::platform
