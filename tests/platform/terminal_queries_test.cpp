// The terminal queries: the size of a descriptor that is not a terminal,
// and the start-up questions with the answers they make expected.
#include "platform/terminal_queries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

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
