// The settings are switched with TCSADRAIN (output already written is sent
// under the old settings first) or, from a signal handler, TCSANOW; never
// TCSAFLUSH, so that keys typed ahead of a prompt are kept.
#include "platform/posix/raw_mode.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/signal_state.h"

namespace veldanor::platform {
namespace {

// The terminal whose keys are read in raw mode; -1: none.
int keyboard_fd = -1;

// Bytes still to be read that were waiting when raw mode began (or began
// again after a stop), and the input flags that had translated them.
int typed_ahead_fd = -1;
std::size_t typed_ahead_left = 0;
tcflag_t typed_ahead_flags = 0;

// Output processing is off in both uses: the display writes CR LF itself,
// and every byte it sends reaches the terminal unchanged. Raw mode also
// turns off IEXTEN (Ctrl-V and Ctrl-O arrive as 22 and 15), flow control
// (Ctrl-S and Ctrl-Q arrive as 19 and 17) and the CR/LF translations (Enter
// is 13, Ctrl-J is 10). read() returns as soon as one byte is there (VMIN 1,
// VTIME 0); the key source polls before it reads, so reads never wait on
// their own.
termios RunModes(const termios& saved, TerminalUse use) {
  termios run = saved;
  run.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (use == TerminalUse::kScreenOnly) {
    run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    return run;
  }
  run.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON |
                                        IXOFF | PARMRK);
  run.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  run.c_cflag |= CS8;
  run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

// Whether two settings read the keys and write the output alike.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// tcsetattr, again when a signal interrupted the wait for the output.
int SetModes(int fd, const termios& modes) {
  int result;
  do {
    result = tcsetattr(fd, TCSADRAIN, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

RawModeGuard::RawModeGuard(int fd, TerminalUse use) {
  if (fd < 0 || signal_state.modes_fd.load() >= 0) return;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return;  // not a terminal
  signal_state.saved_modes = saved;
  signal_state.run_modes = RunModes(saved, use);
  // Published first: a signal from here on puts the saved settings back,
  // which until the switch changes nothing.
  signal_state.modes_fd.store(fd);
  signal_state.run_modes_wanted.store(true);
  ReachHandOver(HandOver::kModesPublished);
  if (SetModes(fd, signal_state.run_modes) != 0) {
    signal_state.run_modes_wanted.store(false);
    signal_state.modes_fd.store(-1);
    return;
  }
  fd_ = fd;
  active_ = true;
  if (use == TerminalUse::kKeyboard) {
    keyboard_fd = fd;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
      typed_ahead_fd = fd;
      typed_ahead_left = static_cast<std::size_t>(waiting);
      typed_ahead_flags = saved.c_iflag;
    }
  }
}

RawModeGuard::~RawModeGuard() {
  if (!active_) return;
  keyboard_fd = -1;
  typed_ahead_fd = -1;
  typed_ahead_left = 0;
  // A resume from now on leaves the saved settings in force; they are
  // withdrawn from the handlers only once they are back.
  signal_state.run_modes_wanted.store(false);
  SetModes(fd_, signal_state.saved_modes);
  ReachHandOver(HandOver::kModesPutBack);
  signal_state.modes_fd.store(-1);
}

std::uint8_t UndoInputTranslation(std::uint8_t received, tcflag_t input_flags) {
  // Cooked mode drops CR under IGNCR, else turns CR into LF under ICRNL, and
  // turns LF into CR under INLCR.
  const bool cr_became_lf = (input_flags & ICRNL) != 0 && (input_flags & IGNCR) == 0;
  const bool cr_kept = (input_flags & (ICRNL | IGNCR)) == 0;
  const bool lf_became_cr = (input_flags & INLCR) != 0;
  if (received == 10 && cr_became_lf) return 13;
  if (received == 13 && lf_became_cr && !cr_kept) return 10;
  return received;
}

ssize_t ReadTypedKeys(int fd, std::uint8_t* buffer, std::size_t size) {
  if (fd == keyboard_fd) {
    // After a stop the bytes counted at the resume take the place of what
    // was left of those at the start: the shell had the terminal meanwhile
    // and took what it read.
    int waiting = 0;
    if (signal_state.typed_ahead_at_resume.exchange(false) && ioctl(fd, FIONREAD, &waiting) == 0) {
      typed_ahead_fd = fd;
      typed_ahead_left = static_cast<std::size_t>(waiting);
      typed_ahead_flags = signal_state.typed_ahead_flags_at_resume.load();
    }
  }
  const ssize_t count = read(fd, buffer, size);
  if (count > 0 && fd == typed_ahead_fd && typed_ahead_left > 0) {
    const std::size_t translated = std::min(typed_ahead_left, static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < translated; ++i) {
      buffer[i] = UndoInputTranslation(buffer[i], typed_ahead_flags);
    }
    typed_ahead_left -= translated;
  }
  return count;
}

void RestoreTerminalModeForSignal() noexcept {
  const int fd = signal_state.modes_fd.load();
  if (fd < 0) return;
  const int saved_errno = errno;
  tcsetattr(fd, TCSANOW, &signal_state.saved_modes);
  signal_state.modes_put_back.store(true);
  errno = saved_errno;
}

bool ReenterRawModeAfterResume() noexcept {
  const int fd = signal_state.modes_fd.load();
  if (fd < 0 || !signal_state.run_modes_wanted.load()) return true;
  const int saved_errno = errno;
  const bool put_back = signal_state.modes_put_back.exchange(false);
  termios found{};
  const bool changed =
      put_back || tcgetattr(fd, &found) != 0 || !SameModes(found, signal_state.run_modes);
  if (changed) {
    tcsetattr(fd, TCSANOW, &signal_state.run_modes);
    // After a stop (not one that could not happen, which put the saved
    // settings back for a moment only) the keys typed while another program
    // had the terminal wait in the form its settings gave them, as keys
    // typed before the run do; the keys count them before they next read.
    if (signal_state.resumed.load()) {
      signal_state.typed_ahead_flags_at_resume.store(put_back ? signal_state.saved_modes.c_iflag
                                                              : found.c_iflag);
      signal_state.typed_ahead_at_resume.store(true);
    }
  }
  errno = saved_errno;
  return changed;
}

}  // namespace veldanor::platform
