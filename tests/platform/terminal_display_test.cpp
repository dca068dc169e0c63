// The terminal display: one write per update, the put-back for the end and
// for the signal handlers, the terminal's answers taken as they come, the
// bells in order among the updates.
#include "platform/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"
#include "platform/renderer_checks.h"

namespace veldanor::platform {
namespace {

using veldanor::testing::ReadAll;
using veldanor::testing::VirtualTerminal;

// The style the terminal reported, whenever it came, is the one put back.
TEST(TerminalDisplay, PutsBackTheReportedCursorStyle) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  TerminalReplies replies;
  {
    Console console;
    TerminalDisplay display(fds[1], false, {TerminalFamily::Xterm, nullptr, &replies});
    ClearScreen(console);
    display.Show(console.screen);
    replies.cursor_style = 4;  // the answer came after the first update
    ReadAll(fds[0]);
    display.Restore();
    EXPECT_NE(ReadAll(fds[0]).find("\x1b[4 q"), std::string::npos);
  }
  for (int fd : fds) ::close(fd);
}

// The terminal's answer to the probe for REP comes among the keys, after the
// first updates: REP is sent from the next update on, never before.
TEST(TerminalDisplay, RepeatsOnceTheTerminalHasShownIt) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  TerminalReplies replies;
  {
    Console console;
    TerminalDisplay display(fds[1], false, {TerminalFamily::Xterm, nullptr, &replies});
    ClearScreen(console);
    display.Show(console.screen);
    EXPECT_FALSE(HasSequence(ReadAll(fds[0]), 'b'));
    replies.repeat = TerminalReplies::Repeat::kHonoured;
    PrintText(console, std::string(30, 'x'), PrintTerminator::Semicolon);
    display.Show(console.screen);
    EXPECT_TRUE(HasSequence(ReadAll(fds[0]), 'b'));
  }
  for (int fd : fds) ::close(fd);
}

TEST(TerminalDisplay, RestoreAndTheSignalBytes) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  auto drain = [&] { return ReadAll(fds[0]); };
  int sink[2];
  ASSERT_EQ(::pipe2(sink, O_NONBLOCK), 0);
  auto drain_sink = [&] { return ReadAll(sink[0]); };
  {
    Console console;
    TerminalDisplay display(fds[1]);
    WriteTerminalRestoreBytesForSignal(sink[1]);
    EXPECT_EQ(drain_sink(), "");
    ClearScreen(console);
    PrintText(console, "a line", PrintTerminator::Newline);
    SetColor(console, Given(12));
    PrintText(console, "another", PrintTerminator::Newline);
    SetCursor(console, 3, 4);
    display.Show(console.screen);
    const std::string shown = drain();
    EXPECT_EQ(display.bytes_written(), shown.size());
    WriteTerminalRestoreBytesForSignal(sink[1]);
    EXPECT_EQ(drain_sink(), "\x18\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");
    display.Show(console.screen);
    EXPECT_EQ(drain(), "");
    display.Restore();
    EXPECT_EQ(drain(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");
    WriteTerminalRestoreBytesForSignal(sink[1]);
    EXPECT_EQ(drain_sink(), "");   // restored: nothing left to put back
    display.Show(console.screen);  // a resume draws everything again
    VirtualTerminal resumed(25, 80), reference(25, 80);
    resumed.Feed("\x1b[7m" + std::string(2000, '#'));  // whatever was there meanwhile
    resumed.Feed(drain());
    ScreenRenderer fresh;
    reference.Feed(fresh.Render(console.screen));
    ExpectSame(resumed, reference, "after a resume");
    // The bell waits for the next update and goes out with it.
    display.Beep();
    EXPECT_EQ(drain(), "");
    display.Show(console.screen);
    EXPECT_EQ(drain(), "\a");
  }
  EXPECT_EQ(drain(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");  // destructor
  for (int fd : {fds[0], fds[1], sink[0], sink[1]}) ::close(fd);
}

// Bells go out with the next update in one write, each after the changes of
// the screen made before it. A socket of packets keeps every write apart.
TEST(TerminalDisplay, BellsGoWithTheNextUpdateInOrder) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  auto packets = [&] {
    std::vector<std::string> all;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(fds[0], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return all;
      all.emplace_back(buffer, static_cast<std::size_t>(n));
    }
  };
  {
    Console console;
    TerminalDisplay display(fds[1]);
    ClearScreen(console);
    display.Show(console.screen);
    ASSERT_EQ(packets().size(), 1u);
    WriteChar(console, 'x');
    display.Beep();
    WriteChar(console, 'y');
    display.Beep();
    display.Beep();
    EXPECT_TRUE(packets().empty());
    WriteChar(console, 'z');
    display.Show(console.screen);
    const std::vector<std::string> sent = packets();
    ASSERT_EQ(sent.size(), 1u);
    const std::string& update = sent[0];
    const std::size_t x = update.find('x'), y = update.find('y'), z = update.find('z');
    ASSERT_NE(z, std::string::npos) << update;
    EXPECT_LT(x, update.find('\a'));
    EXPECT_LT(update.find('\a'), y);
    EXPECT_EQ(update.find("\a\a", y), y + 1);
    EXPECT_LT(y + 2, z);
    EXPECT_EQ(std::count(update.begin(), update.end(), '\a'), 3);
    VirtualTerminal term(25, 80);
    term.Feed(update);
    EXPECT_EQ(term.bells(), 3);
    // A bell with nothing after it goes out with the put-back.
    display.Beep();
    display.Restore();
    const std::vector<std::string> last = packets();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0][0], '\a');
  }
  for (int fd : fds) ::close(fd);
}

// A signal can arrive while the first update is still on its way to the
// terminal; the bytes that put the terminal back must be ready by then. The
// pipe is full, so the update waits for room; the put-back bytes are read
// while it waits (the writing thread is asleep), then the pipe is drained.
TEST(TerminalDisplay, SignalBytesAreReadyBeforeTheUpdateIsWritten) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  int sink[2];
  ASSERT_EQ(::pipe2(sink, O_NONBLOCK), 0);
  const std::string filler(4096, 'x');
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  const std::string stat_path = "/proc/self/task/" + std::to_string(::gettid()) + "/stat";
  auto asleep = [&] {
    std::ifstream stat(stat_path);
    std::string line;
    std::getline(stat, line);
    const std::size_t end_of_name = line.rfind(')');
    return end_of_name != std::string::npos && line.compare(end_of_name, 3, ") S") == 0;
  };

  std::atomic<bool> started{false};
  std::atomic<bool> shown{false};
  std::string put_back;
  std::thread terminal([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(started.load() && asleep()) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WriteTerminalRestoreBytesForSignal(sink[1]);
    put_back = ReadAll(sink[0]);
    char buffer[8192];
    while (!shown.load()) {
      if (::read(fds[0], buffer, sizeof buffer) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    Console console;
    TerminalDisplay display(fds[1]);
    ClearScreen(console);
    SetCursor(console, 3, 4);
    started.store(true);
    display.Show(console.screen);
    shown.store(true);
    terminal.join();
    EXPECT_EQ(put_back, "\x18\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");
  }
  for (int fd : {fds[0], fds[1], sink[0], sink[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::platform
