// The renderer's bytes: no control byte from a cell, nothing sent when
// nothing changed, incremental updates equal to a full repaint (checked on an
// emulated terminal), scrolls replayed, the restore bytes.
#include "platform/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"
#include "platform/code_page_437.h"

namespace veldanor::platform {
namespace {

using veldanor::testing::ReadAll;
using veldanor::testing::VirtualTerminal;

// Every byte below 32 (and 127) in the output must be the ESC of a CSI
// sequence; returns the text outside the sequences.
::testing::AssertionResult OnlySequencesAndGlyphs(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        return ::testing::AssertionFailure() << "ESC without [ at " << i;
      }
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) {
        const auto p = static_cast<unsigned char>(bytes[i]);
        if (p < 0x20 || p > 0x3f) return ::testing::AssertionFailure() << "bad CSI byte at " << i;
        ++i;
      }
      if (i >= bytes.size()) return ::testing::AssertionFailure() << "unfinished CSI";
    } else if (b < 0x20 || b == 0x7f) {
      return ::testing::AssertionFailure() << "control byte " << int{b} << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectSame(const VirtualTerminal& a, const VirtualTerminal& b, const std::string& what) {
  for (int r = 1; r <= a.rows(); ++r) {
    for (int c = 1; c <= a.cols(); ++c) {
      const auto x = a.Cell(r, c), y = b.Cell(r, c);
      ASSERT_TRUE(x.character == y.character && x.fg == y.fg && x.bg == y.bg &&
                  x.blink == y.blink && x.bold == y.bold)
          << what << " at " << r << "," << c;
    }
  }
  EXPECT_EQ(a.cursor_row(), b.cursor_row()) << what;
  EXPECT_EQ(a.cursor_column(), b.cursor_column()) << what;
  EXPECT_EQ(a.cursor_visible(), b.cursor_visible()) << what;
}

TEST(ScreenRenderer, NoControlByteFromACell) {
  Console console;
  ClearScreen(console);
  for (int code = 0; code < 256; ++code) WriteChar(console, static_cast<std::uint8_t>(code));
  for (int code = 0; code < 32; ++code) {  // the control codes as cells too
    console.screen.Cell(20, code + 1).code = static_cast<std::uint8_t>(code);
  }
  ScreenRenderer renderer;
  const std::string bytes = renderer.Render(console.screen);
  EXPECT_TRUE(OnlySequencesAndGlyphs(bytes));
  EXPECT_NE(bytes.find("\xe2\x98\xba"), std::string::npos);  // code 1: U+263A
  EXPECT_NE(bytes.find("\xe2\x96\xa0"), std::string::npos);  // code 254: U+25A0
}

TEST(ScreenRenderer, NothingBeforeTheConsolesFirstUse) {
  Console console;  // not set up: no cells yet
  ScreenRenderer renderer;
  EXPECT_EQ(renderer.Render(console.screen), "");
  EXPECT_EQ(renderer.RenderAll(console.screen), "");
  EXPECT_EQ(renderer.RestoreBytes(), "");
}

TEST(ScreenRenderer, NothingSentWhenNothingChanged) {
  Console console;
  ClearScreen(console);
  PrintText(console, "hello", PrintTerminator::Newline);
  ScreenRenderer renderer;
  EXPECT_FALSE(renderer.Render(console.screen).empty());
  EXPECT_EQ(renderer.Render(console.screen), "");
  SetColor(console, Given(14));  // a colour alone changes no cell
  EXPECT_EQ(renderer.Render(console.screen), "");
  WriteChar(console, 'x');
  const std::string one = renderer.Render(console.screen);
  EXPECT_NE(one.find('x'), std::string::npos);
  EXPECT_LT(one.size(), 30u);
  EXPECT_EQ(renderer.Render(console.screen), "");
}

TEST(ScreenRenderer, IncrementalEqualsFullRepaint) {
  for (auto [w, h] : {std::pair{80, 25}, std::pair{13, 5}, std::pair{1, 1}, std::pair{9, 1}}) {
    Console console;
    console.state.width = w;
    console.state.height = h;
    ClearScreen(console);
    VirtualTerminal incremental(h, w), full(h, w);
    ScreenRenderer renderer;
    std::mt19937 random(99);
    for (int round = 0; round < 60; ++round) {
      for (int k = static_cast<int>(random() % 60); k > 0; --k) {
        const unsigned op = random() % 10;
        if (op < 6) {
          WriteChar(console, static_cast<std::uint8_t>(random() % 256));
        } else if (op < 8) {
          SetColor(console, Given(static_cast<int>(random() % 32)),
                   Given(static_cast<int>(random() % 8)));
        } else if (op < 9) {
          WriteChar(console, 13);
        } else if (random() % 2 == 0) {
          ShowCursor(console, random() % 2 ? CursorShape::Block : CursorShape::Underline);
        } else {
          HideCursor(console);
        }
      }
      const std::string bytes = renderer.Render(console.screen);
      EXPECT_TRUE(OnlySequencesAndGlyphs(bytes));
      incremental.Feed(bytes);
      ScreenRenderer fresh;
      full.Feed(fresh.Render(console.screen));
      ExpectSame(incremental, full,
                 std::to_string(w) + "x" + std::to_string(h) + " round " + std::to_string(round));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ScreenRenderer, ScrollIsReplayedNotRedrawn) {
  Console console;
  ClearScreen(console);
  for (int row = 1; row <= 25; ++row) {
    SetCursor(console, row, 1);
    PrintText(console, std::string(80, static_cast<char>('A' + row % 26)),
              PrintTerminator::Semicolon);
  }
  ScreenRenderer renderer;
  VirtualTerminal term(25, 80);
  term.Feed(renderer.Render(console.screen));
  SetCursor(console, 24, 1);
  WriteChar(console, 13);
  WriteChar(console, 13);
  const std::string bytes = renderer.Render(console.screen);
  EXPECT_NE(bytes.find("\x1b[2S"), std::string::npos);
  EXPECT_LT(bytes.size(), 250u);  // two blank rows, not the whole screen
  term.Feed(bytes);
  VirtualTerminal reference(25, 80);
  ScreenRenderer fresh;
  reference.Feed(fresh.Render(console.screen));
  ExpectSame(term, reference, "after two scrolls");
  EXPECT_EQ(term.RowText(25), std::string(80, 'Z'));  // the status row stayed
}

TEST(ScreenRenderer, RestoreBytes) {
  Console console;
  ScreenRenderer renderer;
  EXPECT_EQ(renderer.RestoreBytes(), "");  // nothing drawn: nothing to put back
  ClearScreen(console);
  SetCursor(console, 7, 81);
  ShowCursor(console, CursorShape::Block);
  const std::string drawn = renderer.Render(console.screen);
  EXPECT_NE(drawn.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[1;24r"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[1 q"), std::string::npos);
  EXPECT_EQ(renderer.RestoreBytes(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[7;80H");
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
    EXPECT_GT(drain().size(), 80u * 25u);
    display.Beep();
    EXPECT_EQ(drain(), "\a");
  }
  EXPECT_EQ(drain(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[3;4H");  // destructor
  for (int fd : {fds[0], fds[1], sink[0], sink[1]}) ::close(fd);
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
