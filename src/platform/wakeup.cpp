// The self-pipe behind WakeFromSignal, and the repaint request flag.
#include "platform/wakeup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace veldanor::platform {
namespace {

int pipe_fds[2] = {-1, -1};
std::atomic<bool> repaint_requested{false};

void MakePipe() {
  if (pipe_fds[0] >= 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  for (int fd : fds) {
    // With both ends non-blocking, a full pipe cannot stall a signal handler, and the read loop in
    // DrainWakeups ends once the pipe is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  pipe_fds[0] = fds[0];
  pipe_fds[1] = fds[1];
}

}  // namespace

int WakeupReadFd() {
  MakePipe();
  return pipe_fds[0];
}

void WakeFromSignal() {
  // The interrupted code may be about to read errno, which a failed write would change.
  const int saved = errno;
  if (pipe_fds[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &byte, 1);
  }
  errno = saved;
}

void DrainWakeups() {
  if (pipe_fds[0] < 0) return;
  char buffer[64];
  while (read(pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
}

void RequestRepaint() {
  // The flag is set first, so a waiter woken by the byte finds it.
  repaint_requested.store(true);
  WakeFromSignal();
}

bool TakeRepaintRequest() {
  // Reading and clearing in one atomic step keeps a request that arrives in between from being
  // lost.
  return repaint_requested.exchange(false);
}

}  // namespace veldanor::platform
