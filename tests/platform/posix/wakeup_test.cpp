// The self-pipe that wakes the key wait. Both ends are non-blocking, so that
// a handler's write never blocks on a full pipe and the drain ends once the
// pipe is empty, and both are closed on exec, so that no program started
// from the run holds them: made with pipe2, or with pipe and fcntl where the
// system has no pipe2.
#include "platform/posix/wakeup.h"

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/signal_state.h"

namespace veldanor::platform {
namespace {

bool Readable(int fd) {
  pollfd wanted = {fd, POLLIN, 0};
  return poll(&wanted, 1, 0) == 1 && (wanted.revents & POLLIN) != 0;
}

void ExpectNonBlockingAndClosedOnExec(int fd, const char* end) {
  SCOPED_TRACE(end);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(WakeUpPipe, BothEndsAreNonBlockingAndClosedOnExec) {
  const int read_end = WakeupReadFd();
  ASSERT_GE(read_end, 0);
  EXPECT_EQ(WakeupReadFd(), read_end);  // made once
  const int write_end = signal_state.wakeup.write_fd.load();
  ASSERT_GE(write_end, 0);
  ExpectNonBlockingAndClosedOnExec(read_end, "read end");
  ExpectNonBlockingAndClosedOnExec(write_end, "write end");
}

// Far more wake-ups than a pipe holds: the last ones find it full.
void ExpectAFullPipeNeitherBlocksNorChangesErrno() {
  for (int i = 0; i < 1 << 18; ++i) WakeFromSignal();
  errno = EINTR;
  WakeFromSignal();
  EXPECT_EQ(errno, EINTR);
}

TEST(WakeUpPipe, WakesUntilDrainedAndAFullPipeNeitherBlocksNorChangesErrno) {
  const int read_end = WakeupReadFd();
  ASSERT_GE(read_end, 0);
  // Blocking ends would hang the drain and the flood below instead of failing.
  ASSERT_NE(fcntl(read_end, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_NE(fcntl(signal_state.wakeup.write_fd.load(), F_GETFL) & O_NONBLOCK, 0);
  DrainWakeups();
  EXPECT_FALSE(Readable(read_end));
  WakeFromSignal();
  EXPECT_TRUE(Readable(read_end));
  ExpectAFullPipeNeitherBlocksNorChangesErrno();
  DrainWakeups();
  EXPECT_FALSE(Readable(read_end));
}

}  // namespace
}  // namespace veldanor::platform
