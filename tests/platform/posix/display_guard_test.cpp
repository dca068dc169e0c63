// The display's put-back at the end of a run, on a pipe that stands for the
// terminal: the model shown one last time, then the terminal put back;
// nothing when the console never drew; no last update once memory ran out.
#include "platform/posix/display_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"

namespace veldanor::platform {
namespace {

using veldanor::testkit::ReadAll;
using veldanor::testkit::VirtualTerminal;

class TerminalDisplayGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_NONBLOCK), 0); }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }
  std::unique_ptr<TerminalDisplay> OpenOnPipe() {
    return std::make_unique<TerminalDisplay>(
        fds_[1], false, TerminalProfile{TerminalFamily::Xterm, nullptr, nullptr});
  }
  // What the terminal has received since the last look.
  std::string Received() { return ReadAll(fds_[0]); }

  int fds_[2] = {-1, -1};
};

// The text printed after the last update is on the terminal when the guard
// ends, and the terminal is put back after it (the cursor shown again).
TEST_F(TerminalDisplayGuardTest, ShowsTheModelOnceMoreThenPutsTheTerminalBack) {
  Console console;
  bool memory_failed = false;
  {
    const TerminalDisplayGuard guard(console, OpenOnPipe(), nullptr, memory_failed);
    ASSERT_NE(console.display, nullptr);
    ClearScreen(console);
    FlushDisplay(console);
    PrintText(console, "ultima riga", PrintTerminator::Semicolon);
  }
  EXPECT_EQ(console.display, nullptr);
  EXPECT_FALSE(memory_failed);
  const std::string bytes = Received();
  VirtualTerminal term(25, 80);
  term.Feed(bytes);
  EXPECT_TRUE(term.Contains("ultima riga")) << term.ScreenText();
  const std::size_t text = bytes.find("ultima riga");
  const std::size_t cursor_shown = bytes.rfind("\x1b[?25h");
  ASSERT_NE(cursor_shown, std::string::npos);
  EXPECT_LT(text, cursor_shown);
}

// A console that never drew leaves the terminal as it found it.
TEST_F(TerminalDisplayGuardTest, ANeverUsedConsoleSendsNothing) {
  Console console;
  bool memory_failed = false;
  { const TerminalDisplayGuard guard(console, OpenOnPipe(), nullptr, memory_failed); }
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(console.display, nullptr);
}

// After memory ran out in the dialogue the terminal is put back as it
// stands: what the last update would have sent never goes out.
TEST_F(TerminalDisplayGuardTest, AfterMemoryRanOutTheTerminalIsPutBackAsItStands) {
  Console console;
  bool memory_failed = false;
  {
    const TerminalDisplayGuard guard(console, OpenOnPipe(), nullptr, memory_failed);
    ClearScreen(console);
    FlushDisplay(console);
    Received();
    PrintText(console, "mai vista", PrintTerminator::Semicolon);
    memory_failed = true;
  }
  const std::string bytes = Received();
  EXPECT_EQ(bytes.find("mai vista"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);  // put back all the same
}

// A run with no display (both streams redirected) has nothing to put back.
TEST(TerminalDisplayGuard, WithNoDisplayTheConsoleHasNone) {
  Console console;
  bool memory_failed = false;
  {
    const TerminalDisplayGuard guard(console, nullptr, nullptr, memory_failed);
    EXPECT_EQ(console.display, nullptr);
    ClearScreen(console);
    FlushDisplay(console);
  }
  EXPECT_FALSE(memory_failed);
}

}  // namespace
}  // namespace veldanor::platform
