// The terminal display: one write per update, the put-back for the end and
// for the signal handlers, the terminal's answers taken as they come, the
// bells in order among the updates.
#include "platform/posix/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string_view>
#include <thread>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"
#include "terminal/renderer_checks.h"

namespace veldanor::platform {
namespace {

using veldanor::testkit::ReadAll;
using veldanor::testkit::VirtualTerminal;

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

// Whether the last update that sent anything scrolled: the end of a run
// asks the terminal to catch up only after one that did.
TEST(TerminalDisplay, TellsWhetherTheLastUpdateScrolled) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  {
    Console console;
    TerminalDisplay display(fds[1]);
    ClearScreen(console);
    display.Show(console.screen);
    EXPECT_FALSE(display.last_update_scrolled()) << "the first screen";
    for (int line = 0; line < 30; ++line) PrintText(console, "line", PrintTerminator::Newline);
    display.Show(console.screen);
    EXPECT_TRUE(display.last_update_scrolled()) << "thirty lines";
    display.Show(console.screen);
    EXPECT_TRUE(display.last_update_scrolled()) << "an update that sent nothing";
    PrintText(console, "x", PrintTerminator::Semicolon);
    display.Show(console.screen);
    EXPECT_FALSE(display.last_update_scrolled()) << "one more character";
    ReadAll(fds[0]);
  }
  for (int fd : fds) ::close(fd);
}

// Two pipes: the display's terminal, and the one that a signal handler's
// put-back is written to, so that it can be read apart.
struct Pipes {
  int terminal[2] = {-1, -1};
  int sink[2] = {-1, -1};
  std::string Drain() const { return ReadAll(terminal[0]); }
  std::string SignalBytes() const {
    WriteTerminalPutBackForSignal(sink[1]);
    return ReadAll(sink[0]);
  }
};

// A Show publishes the put-back for the handlers, a Show of the same
// screen sends nothing, and Restore sends the put-back and withdraws it.
// How often needle stands in text.
std::size_t Occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The first update erases the screen (ED 2), so that a terminal that tells a
// screen reader what changed reports the first screen as new text.
void ShowsAndPutsBack(Console& console, TerminalDisplay& display, const Pipes& pipes) {
  EXPECT_EQ(pipes.SignalBytes(), "");
  ClearScreen(console);
  PrintText(console, "a line", PrintTerminator::Newline);
  SetColor(console, Given(12));
  PrintText(console, "another", PrintTerminator::Newline);
  SetCursor(console, 3, 4);
  display.Show(console.screen);
  const std::string shown = pipes.Drain();
  EXPECT_EQ(Occurrences(shown, "\x1b[2J"), 1U) << "the first update erases the screen, once";
  EXPECT_EQ(display.bytes_written(), shown.size());
  EXPECT_EQ(pipes.SignalBytes(), "\x18\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");
  display.Show(console.screen);
  EXPECT_EQ(pipes.Drain(), "");
  display.Restore();
  EXPECT_EQ(pipes.Drain(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");
  EXPECT_EQ(pipes.SignalBytes(), "");  // restored: nothing left to put back
}

// After the put-back, a Show draws everything again; a bell waits for the
// next update and goes out with it.
void ResumesAndRings(Console& console, TerminalDisplay& display, const Pipes& pipes) {
  display.Show(console.screen);  // a resume draws everything again
  VirtualTerminal resumed(25, 80), reference(25, 80);
  resumed.Feed("\x1b[7m" + std::string(2000, '#'));  // whatever was there meanwhile
  const std::string redrawn = pipes.Drain();
  EXPECT_EQ(Occurrences(redrawn, "\x1b[2J"), 1U) << "so does the first after a resume";
  resumed.Feed(redrawn);
  ScreenRenderer fresh;
  reference.Feed(fresh.Render(console.screen));
  ExpectSame(resumed, reference, "after a resume");
  display.Beep();
  EXPECT_EQ(pipes.Drain(), "");
  display.Show(console.screen);
  EXPECT_EQ(pipes.Drain(), "\a");
}

TEST(TerminalDisplay, RestoreAndTheSignalBytes) {
  Pipes pipes;
  ASSERT_EQ(::pipe2(pipes.terminal, O_NONBLOCK), 0);
  ASSERT_EQ(::pipe2(pipes.sink, O_NONBLOCK), 0);
  {
    Console console;
    TerminalDisplay display(pipes.terminal[1]);
    ShowsAndPutsBack(console, display, pipes);
    ResumesAndRings(console, display, pipes);
  }
  EXPECT_EQ(pipes.Drain(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");  // destructor
  for (int fd : {pipes.terminal[0], pipes.terminal[1], pipes.sink[0], pipes.sink[1]}) ::close(fd);
}

// Bells go out with the next update in one write, each after the changes of
// the screen made before it. A socket of packets keeps every write apart.
// Every packet waiting on a socket of packets, in order.
std::vector<std::string> Packets(int fd) {
  std::vector<std::string> all;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return all;
    all.emplace_back(buffer, static_cast<std::size_t>(n));
  }
}

// x, a bell, y, two bells and z, then an update: the one packet it sends
// ("" when it is not one packet).
std::string UpdateWithBells(Console& console, TerminalDisplay& display, int fd) {
  WriteChar(console, 'x');
  display.Beep();
  WriteChar(console, 'y');
  display.Beep();
  display.Beep();
  EXPECT_TRUE(Packets(fd).empty());
  WriteChar(console, 'z');
  display.Show(console.screen);
  const std::vector<std::string> sent = Packets(fd);
  EXPECT_EQ(sent.size(), 1u);
  return sent.size() == 1 ? sent[0] : std::string();
}

// The update of x, a bell, y, two bells and z: the bells keep their places.
void ExpectBellsInOrder(const std::string& update) {
  const std::size_t x = update.find('x'), y = update.find('y'), z = update.find('z');
  ASSERT_NE(z, std::string::npos) << update;
  EXPECT_LT(x, update.find('\a'));
  EXPECT_LT(update.find('\a'), y);
  EXPECT_EQ(update.find("\a\a", y), y + 1);
  EXPECT_LT(y + 2, z);
}

// The bells that a terminal rings for the bytes.
int BellsRung(const std::string& bytes) {
  VirtualTerminal term(25, 80);
  term.Feed(bytes);
  return term.bells();
}

// A bell with nothing after it goes out with the put-back.
void BellGoesWithThePutBack(TerminalDisplay& display, int fd) {
  display.Beep();
  display.Restore();
  const std::vector<std::string> last = Packets(fd);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0][0], '\a');
}

TEST(TerminalDisplay, BellsGoWithTheNextUpdateInOrder) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  {
    Console console;
    TerminalDisplay display(fds[1]);
    ClearScreen(console);
    display.Show(console.screen);
    ASSERT_EQ(Packets(fds[0]).size(), 1u);
    const std::string update = UpdateWithBells(console, display, fds[0]);
    ASSERT_FALSE(update.empty());
    ExpectBellsInOrder(update);
    EXPECT_EQ(std::count(update.begin(), update.end(), '\a'), 3);
    EXPECT_EQ(BellsRung(update), 3);
    BellGoesWithThePutBack(display, fds[0]);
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
    WriteTerminalPutBackForSignal(sink[1]);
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
