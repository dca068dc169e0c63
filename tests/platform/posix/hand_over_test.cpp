// A signal at each moment where the terminal's state passes between the
// program's flow and the signal handlers (signal_state.h) finds it either
// still published or already put back: a child on a pseudo-terminal raises
// the signal at exactly that moment, through the test seam, and the
// terminal must be as it was before, whatever the child did not finish.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/text_screen.h"
#include "harness/pty_peer.h"
#include "platform/posix/raw_mode.h"
#include "platform/posix/signal_state.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_display.h"

namespace veldanor::platform {
namespace {

struct ChildOnPty {
  int status = 0;      // as from waitpid
  std::string output;  // every byte the child wrote to the terminal
  termios before{}, after{};
};

// Where the probe raises its signal, and which.
HandOver probe_moment;
int probe_signal = 0;

void RaiseAtTheMoment(HandOver moment) {
  if (moment == probe_moment) raise(probe_signal);
}

// The handlers a run installs: the display's bytes, then the settings.
void PutBack() {
  WriteTerminalPutBackForSignal();
  RestoreTerminalModeForSignal();
}
bool Resume() {
  return ReenterRawModeAfterResume();
}

// Runs body(slave) in a child in a session of its own (so a stop cannot
// happen there), with the program's signal handlers and the probe set.
ChildOnPty RunOnPty(HandOver moment, int signal_number, const std::function<void(int)>& body) {
  ChildOnPty result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
  const int slave = veldanor::testkit::OpenPtyPeer(master);
  if (slave < 0) std::abort();
  tcgetattr(slave, &result.before);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    probe_moment = moment;
    probe_signal = signal_number;
    {
      SignalHandlersGuard handlers({PutBack, Resume});
      hand_over_probe = RaiseAtTheMoment;
      body(slave);
      hand_over_probe = nullptr;
    }
    _exit(0);
  }
  close(slave);
  // Read everything the child writes (so that its waits for the output to
  // drain end) until it has gone: then the master reports EIO.
  for (;;) {
    char buffer[4096];
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  waitpid(pid, &result.status, 0);
  const int again = veldanor::testkit::OpenPtyPeer(master);
  tcgetattr(again, &result.after);
  close(again);
  close(master);
  return result;
}

void ExpectSettingsAsBefore(const ChildOnPty& child) {
  EXPECT_EQ(child.after.c_lflag, child.before.c_lflag);
  EXPECT_EQ(child.after.c_iflag, child.before.c_iflag);
  EXPECT_EQ(child.after.c_oflag, child.before.c_oflag);
  EXPECT_EQ(child.after.c_cc[VMIN], child.before.c_cc[VMIN]);
}

// Raw mode begins and ends; the signal comes at the hand-over of each. An
// ending signal ends the child with the settings back; a stop, which cannot
// happen in the child's own session, takes the terminal back at once
// unless the end has begun.
TEST(HandOver, TerminalSettingsAtEachHandOver) {
  const struct {
    const char* name;
    HandOver moment;
    int signal_number;
  } cases[] = {
      {"SIGTERM as raw mode begins", HandOver::kModesPublished, SIGTERM},
      {"SIGHUP as raw mode ends", HandOver::kModesPutBack, SIGHUP},
      {"SIGTSTP as raw mode ends", HandOver::kModesPutBack, SIGTSTP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOnPty child = RunOnPty(c.moment, c.signal_number, [](int terminal) {
      RawModeGuard raw_mode(terminal);
      if (!raw_mode.active()) _exit(3);
    });
    if (c.signal_number == SIGTSTP) {
      ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
      EXPECT_EQ(WEXITSTATUS(child.status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
      EXPECT_EQ(WTERMSIG(child.status), c.signal_number);
    }
    ExpectSettingsAsBefore(child);
  }
}

// The display puts the terminal back at the end; a signal right after that
// put-back was written, before it is withdrawn from the handlers, writes it
// again, which changes nothing. Whatever the moment, the last word on the
// terminal is the put-back (autowrap on after the drawing's autowrap off).
TEST(HandOver, DisplayPutBackAtItsEnd) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const ChildOnPty child =
        RunOnPty(HandOver::kPutBackBytesWritten, signal_number, [](int terminal) {
          RawModeGuard raw_mode(terminal);
          Console console;
          SetUpScreen(console);
          TerminalDisplay display(terminal);
          display.Show(console.screen);
          display.Restore();
        });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
    EXPECT_EQ(WTERMSIG(child.status), signal_number);
    const std::size_t drawn = child.output.rfind("\x1b[?7l");
    ASSERT_NE(drawn, std::string::npos);
    EXPECT_NE(child.output.find("\x1b[?7h", drawn), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[?25h", drawn), std::string::npos);
    ExpectSettingsAsBefore(child);
  }
}

}  // namespace
}  // namespace veldanor::platform
