// termios raw mode. The settings are switched with TCSADRAIN (output already
// written is sent under the old settings first) or, from a signal handler,
// TCSANOW; never TCSAFLUSH, so keys typed ahead of a prompt are kept.
//
// Raw mode here: no echo, no canonical lines, no signal keys (ISIG), no
// extended input processing (IEXTEN: Ctrl-V and Ctrl-O arrive as 22 and 15),
// no flow control (IXON: Ctrl-S and Ctrl-Q arrive as 19 and 17), no CR/LF
// translation on input (Enter is 13, Ctrl-J is 10), 8-bit characters, and
// no output processing (OPOST off): the display writes CR LF itself, and
// every byte it sends reaches the terminal unchanged. read() returns as soon
// as one byte is there (VMIN 1, VTIME 0); the key source polls before it
// reads, so reads never wait on their own.
#include "platform/raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace veldanor::platform {
namespace {

// The one terminal in raw mode: its fd, its settings before and in raw mode.
// Written before active_fd is set, read by the signal-safe functions.
struct termios saved_settings;
struct termios raw_settings;
volatile sig_atomic_t active_fd = -1;

}  // namespace

RawModeGuard::RawModeGuard(int fd) {
  if (active_fd >= 0 || !isatty(fd)) return;
  if (tcgetattr(fd, &saved_settings) != 0) return;
  raw_settings = saved_settings;
  raw_settings.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP |
                                                 IXON | IXOFF | PARMRK);
  raw_settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_settings.c_cflag |= CS8;
  raw_settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_settings.c_cc[VMIN] = 1;
  raw_settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSADRAIN, &raw_settings) != 0) return;
  active_fd = fd;
  active_ = true;
}

RawModeGuard::~RawModeGuard() {
  if (!active_) return;
  const int fd = active_fd;
  active_fd = -1;
  tcsetattr(fd, TCSADRAIN, &saved_settings);
}

void RestoreTerminalModeForSignal() noexcept {
  const int fd = active_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_settings);
}

void ReenterRawModeAfterResume() noexcept {
  const int fd = active_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &raw_settings);
}

}  // namespace veldanor::platform
