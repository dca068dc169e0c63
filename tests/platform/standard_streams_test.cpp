// Standard output's buffering and failure handling.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "harness/redirected_run.h"

namespace veldanor::platform {
namespace {

using veldanor::testing::ReadAll;

TEST(PosixOutputStream, BuffersUntilFlushAndWritesEverything) {
  int fds[2];
  // Non-blocking, so reading the empty pipe returns at once, and a write to the full pipe fails
  // with EAGAIN instead of blocking.
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  {
    PosixOutputStream out(fds[1]);
    out.Write("abc");
    EXPECT_EQ(ReadAll(fds[0]), "");
    out.Flush();
    EXPECT_EQ(ReadAll(fds[0]), "abc");
    // More than a pipe holds: Flush waits for room and writes all of it.
    const std::string big(200000, 'x');
    std::string got;
    // The reader must run beside Flush: 200000 bytes do not fit in the pipe, and with nobody
    // draining it Flush would wait forever.
    std::thread reader([&] {
      while (got.size() < big.size()) {
        got += ReadAll(fds[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    out.Write(big);
    out.Flush();
    // Joined before got is compared, since the thread appends to it without a lock.
    reader.join();
    EXPECT_EQ(got, big);
    out.Write("end");
  }  // the destructor flushes
  EXPECT_EQ(ReadAll(fds[0]), "end");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PosixOutputStream, ReaderGoneDropsOutputQuietly) {
  struct sigaction ignore {
  }, saved{};
  // With the default action, writing to a pipe without a reader would kill the test process;
  // ignored, the write fails with EPIPE.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  PosixOutputStream out(fds[1]);
  out.Write("lost");
  out.Flush();
  EXPECT_TRUE(out.failed());
  out.Write("more");
  out.Flush();
  ::close(fds[1]);
  ::sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
}  // namespace veldanor::platform
