// The terminal queries on descriptors that are not terminals or that answer
// slowly, with keys typed around the cursor position reply.
#include "platform/terminal_queries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness/pty_peer.h"
#include "platform/standard_streams.h"

namespace veldanor::platform {
namespace {

TEST(TerminalQueries, SizeOfANonTerminalIsEightyByTwentyFive) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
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
  const std::string typed = "ab\x1b[A\x1b[12;34Rcd";
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string ahead;
  const auto position = QueryCursorPosition(in[0], out[1], 200, &ahead);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->row, 12);
  EXPECT_EQ(position->column, 34);
  // What came before the reply is kept for the keyboard; what comes after
  // it is not taken at all.
  EXPECT_EQ(ahead, "ab\x1b[A");
  char after[8] = {};
  EXPECT_EQ(::read(in[0], after, sizeof after), 2);
  EXPECT_STREQ(after, "cd");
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
  late.join();
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->row, 3);
  EXPECT_EQ(split->column, 9);
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

// The start-up questions go out only where the answers can be read (the
// keys come from the same terminal) and only to a family that answers the
// style question; the answers are then expected.
TEST(TerminalQueries, StartUpQuestionsAndTheirExpectedAnswers) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = veldanor::testing::OpenPtyPeer(master);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  auto asked = [&](int in, TerminalFamily family) {
    TerminalReplies replies;
    SendStartUpQueries(in, slave, family, replies);
    pollfd p{master, POLLIN, 0};
    std::string questions;
    while (::poll(&p, 1, 0) > 0) {
      char buffer[64];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      questions.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(replies.style_expected, !questions.empty());
    EXPECT_EQ(replies.position_expected, !questions.empty());
    return questions;
  };
  EXPECT_EQ(asked(slave, TerminalFamily::Xterm), "\x1bP$q q\x1b\\\x1b[6n");
  EXPECT_EQ(asked(keys[0], TerminalFamily::Xterm), "");  // the keys come from elsewhere
  for (TerminalFamily family : {TerminalFamily::Linux, TerminalFamily::Tmux, TerminalFamily::Screen,
                                TerminalFamily::Vt220, TerminalFamily::Vt100}) {
    EXPECT_EQ(asked(slave, family), "") << static_cast<int>(family);
  }
  for (int fd : {master, slave, keys[0], keys[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::platform
