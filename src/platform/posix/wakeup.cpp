// The self-pipe behind WakeFromSignal, and the repaint request flag, both
// kept in the signal-state record.
#include "platform/posix/wakeup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signal_state.h"

namespace veldanor::platform {
namespace {

// A pipe whose two ends are non-blocking and closed on exec. Without pipe2
// the flags are set one by one after the pipe is made; the program has one
// thread, so no exec can come between.
int MakeWakeupPipe(int fds[2]) {
#ifdef VELDANOR_HAVE_PIPE2
  return pipe2(fds, O_NONBLOCK | O_CLOEXEC);
#else
  if (pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    const int status_flags = fcntl(fds[i], F_GETFL);
    if (status_flags == -1 || fcntl(fds[i], F_SETFL, status_flags | O_NONBLOCK) == -1 ||
        fcntl(fds[i], F_SETFD, FD_CLOEXEC) == -1) {
      close(fds[0]);
      close(fds[1]);
      return -1;
    }
  }
  return 0;
#endif
}

}  // namespace

int WakeupReadFd() {
  WakeupPipe& wakeup = signal_state.wakeup;
  if (wakeup.read_fd >= 0) return wakeup.read_fd;
  int fds[2];
  if (MakeWakeupPipe(fds) != 0) return -1;
  wakeup.read_fd = fds[0];
  wakeup.write_fd.store(fds[1]);  // published once the pipe is whole
  return wakeup.read_fd;
}

void WakeFromSignal() {
  const int fd = signal_state.wakeup.write_fd.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(fd, &byte, 1);  // a full pipe wakes the waiter already
  errno = saved;
}

void DrainWakeups() {
  const int fd = signal_state.wakeup.read_fd;
  if (fd < 0) return;
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

void RequestRepaint() {
  signal_state.repaint_requested.store(true);
  WakeFromSignal();
}

bool TakeRepaintRequest() {
  return signal_state.repaint_requested.exchange(false);
}

}  // namespace veldanor::platform
