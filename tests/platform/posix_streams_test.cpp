// Standard output's buffering and failure handling, and the terminal queries
// on descriptors that are not terminals or that answer slowly.
#include "platform/posix_streams.h"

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
  // Both ends are non-blocking: reading the empty pipe returns at once while its write end is
  // still open, and a write to a full pipe fails with EAGAIN instead of waiting.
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
    // The pipe has to be drained while Flush runs, since 200000 bytes exceed its capacity. Only
    // this thread touches got until the join, so the later comparison needs no lock.
    std::thread reader([&] {
      while (got.size() < big.size()) {
        got += ReadAll(fds[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    out.Write(big);
    out.Flush();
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
  // By default SIGPIPE would end the whole test process at the first write. Ignored, it lets that
  // write fail with EPIPE, which the stream can record.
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

TEST(TerminalQueries, SizeOfANonTerminalIsEightyByTwentyFive) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe has no window size to report, so these numbers can only be the fallback.
  const TerminalSize size = QueryTerminalSize(fds[1]);
  EXPECT_EQ(size.width, 80);
  EXPECT_EQ(size.height, 25);
  EXPECT_FALSE(IsTerminal(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalQueries, CursorPositionReplyAmongTypedKeys) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // Typed a, b and cursor up, then the reply for row 12, column 34, then c and d. Only the reply
  // is consumed; the rest reaches ahead in its order.
  const std::string typed = "ab\x1b[A\x1b[12;34Rcd";
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string ahead;
  const auto position = QueryCursorPosition(in[0], out[1], 200, &ahead);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->row, 12);
  EXPECT_EQ(position->column, 34);
  EXPECT_EQ(ahead, "ab\x1b[Acd");
  // Zero-filled and longer than the four-byte request, so the string comparison finds a
  // terminator.
  char request[8] = {};
  EXPECT_EQ(::read(out[0], request, sizeof request), 4);
  EXPECT_STREQ(request, "\x1b[6n");
  // No reply: nothing after the timeout.
  ahead.clear();
  EXPECT_FALSE(QueryCursorPosition(in[0], out[1], 20, &ahead).has_value());
  // A reply split over two reads.
  std::thread late([&] {
    ASSERT_EQ(::write(in[1], "\x1b[3", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::write(in[1], ";9R", 3), 3);
  });
  const auto split = QueryCursorPosition(in[0], out[1], 500);
  // Joined before the assertion, because returning early with a joinable thread would terminate
  // the process.
  late.join();
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->row, 3);
  EXPECT_EQ(split->column, 9);
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::platform
