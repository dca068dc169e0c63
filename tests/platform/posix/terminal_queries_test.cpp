// The terminal queries: the size of a descriptor that is not a terminal,
// and the start-up questions with the answers they make expected.
#include "platform/posix/terminal_queries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "harness/pty_peer.h"
#include "platform/posix/standard_streams.h"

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

// The questions go out only where the answers can be read (the keys come
// from the same terminal) and only to a family that has something to tell;
// the device attributes come last, and the answers are then expected.
TEST(TerminalQueries, StartUpQuestionsAndTheirExpectedAnswers) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = veldanor::testkit::OpenPtyPeer(master);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  struct Asked {
    std::string questions;
    TerminalReplies replies;
  };
  auto asked = [&](int in, TerminalFamily family) {
    Asked result;
    const bool sent = SendStartUpQueries(in, {slave, family}, result.replies);
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      char buffer[64];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      result.questions.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(sent, !result.questions.empty());
    EXPECT_EQ(result.replies.attributes_expected, sent);
    EXPECT_EQ(result.replies.asked_ms != 0, sent);
    return result;
  };
  const Asked xterm = asked(slave, TerminalFamily::Xterm);
  EXPECT_EQ(xterm.questions, "\x1bP$q q\x1b\\\x1b[c");
  EXPECT_TRUE(xterm.replies.style_expected);
  EXPECT_EQ(asked(keys[0], TerminalFamily::Xterm).questions, "");  // keys from elsewhere
  for (TerminalFamily family : {TerminalFamily::Rxvt, TerminalFamily::St, TerminalFamily::Linux,
                                TerminalFamily::Tmux, TerminalFamily::Screen, TerminalFamily::Vt220,
                                TerminalFamily::Vt100, TerminalFamily::Dumb}) {
    // What the family table says it is asked, and nothing else.
    std::string expected;
    if (ReportsCursorStyle(family)) expected += "\x1bP$q q\x1b\\";
    if (!expected.empty()) expected += "\x1b[c";
    EXPECT_EQ(asked(slave, family).questions, expected) << static_cast<int>(family);
  }
  for (int fd : {master, slave, keys[0], keys[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::platform
