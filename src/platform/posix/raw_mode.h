// The terminal's settings for the run, and the keys typed ahead of it.
// Start-up holds a RawModeGuard; the signal handlers (signals.h) call the
// two functions at the end around a stop (SIGTSTP) and a resume (SIGCONT).
// The settings live in the signal-state record (signal_state.h).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace veldanor::platform {

enum class TerminalUse {
  // The keys are read from the terminal: raw mode, every key reaching the
  // program as it is typed, without echo, line editing, signal keys (Ctrl-C
  // arrives as code 3, Ctrl-Z as 26) or translation.
  kKeyboard,
  // The keys come from a file or pipe and only the screen is on the
  // terminal: echo off and output unprocessed, nothing else, so that the
  // signal keys typed there still act on the whole job.
  kScreenOnly,
};

// Saves the terminal's settings once and switches fd to the run's settings;
// the destructor puts the saved settings back. If fd is not a terminal, or
// its settings cannot be read or changed, nothing is changed and active()
// is false. One guard at a time is active.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd, TerminalUse use = TerminalUse::kKeyboard);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  bool active() const { return active_; }

 private:
  int fd_ = -1;
  bool active_ = false;
};

// Reads keys from the keyboard terminal as read(2) does. The bytes that
// were already waiting when raw mode began, or began again after a stop,
// had been through the input translation of the saved settings (cooked mode
// turns Enter, 13, into 10): for exactly those bytes it is undone, so they
// arrive as they were typed.
ssize_t ReadTypedKeys(int fd, std::uint8_t* buffer, std::size_t size);

// The byte that was typed where the input translation of `input_flags`
// (ICRNL, INLCR, IGNCR) gave `received`. Where two bytes give the same
// result, Enter (13) is taken; a CR that IGNCR dropped cannot come back.
std::uint8_t UndoInputTranslation(std::uint8_t received, tcflag_t input_flags);

// Async-signal-safe: puts the saved settings back (one tcsetattr, nothing
// else). Does nothing when no guard is active. errno is kept.
void RestoreTerminalModeForSignal() noexcept;

// Async-signal-safe: takes the run's settings again after a resume, unless
// the end has begun. True when the terminal may have changed meanwhile: its
// settings had been put back for a stop, or are not the run's (another
// program changed them), or cannot be told (no guard is active, or the end
// has begun). errno is kept.
bool ReenterRawModeAfterResume() noexcept;

}  // namespace veldanor::platform
