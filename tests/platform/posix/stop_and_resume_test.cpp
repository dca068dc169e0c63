// The keyboard terminal across a real stop and `fg`. A child reads keys from
// a pseudo-terminal in a process group of its own, with the program's signal
// handlers, and the test plays the job-control shell: while the child is
// stopped the terminal is the shell's, which takes what was waiting there
// (as it reads its own line), and keys may be typed before the child goes
// on. The child stops itself at an exact moment of its key wait, through
// the test seam: with SIGTSTP, which the key source lets through only while
// it waits, so that the stop comes at the next wait; with SIGSTOP, which
// nothing holds off, at that very moment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "harness/pty_peer.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/raw_mode.h"
#include "platform/posix/signal_state.h"
#include "platform/posix/signals.h"
#include "platform/posix/wakeup.h"
#include "terminal/terminal_replies.h"

namespace veldanor::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(5);

// The terminal's answers to the start-up questions: cursor style 2, then
// the cursor position.
constexpr std::string_view kAnswers = "\x1bP1$r2 q\x1b\\\x1b[5;1R";

// The child stops itself the nth time its key source reaches the moment.
HandOver stop_moment;
int stop_at = 0;
int stop_signal = SIGTSTP;
int reached = 0;
void StopAtTheMoment(HandOver moment) {
  if (moment == stop_moment && ++reached == stop_at) raise(stop_signal);
}

int report_fd = -1;
void Report(std::string_view text) {
  [[maybe_unused]] ssize_t n = write(report_fd, text.data(), text.size());
}

// A key as the child reports it.
std::string KeyName(const Key& key) {
  if (key.character == 13 && key.scan == 0) return "Enter";
  if (key.character == 10 && key.scan == 0) return "Ctrl+J";
  if (key.character > ' ' && key.character < 127 && key.scan == 0)
    return std::string(1, char(key.character));
  return "<" + std::to_string(key.character) + "," + std::to_string(key.scan) + ">";
}

void PutBack() {
  RestoreTerminalModeForSignal();
}
bool Resume() {
  return ReenterRawModeAfterResume();
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// One stopped job: the pseudo-terminal, the child and what it reports.
class Job {
 public:
  // The child: the handlers, raw mode and the key source on the terminal,
  // whose start-up questions are still to be answered. It stops at the nth
  // `moment`, reports every key ("3 6 Enter") and, when asked, every
  // wake-up of its key wait ("W"), and ends after Enter.
  Job(HandOver moment, int nth, bool report_wake_ups, int signal_number = SIGTSTP) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_ = veldanor::testkit::OpenPtyPeer(master_);
    int report[2];
    if (slave_ < 0 || pipe(report) != 0) std::abort();
    tcgetattr(master_, &shells_settings_);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // a job of its own; the test, in the same session, is its shell
      close(master_);
      close(report[0]);
      report_fd = report[1];
      stop_signal = signal_number;
      RunChild(moment, nth, report_wake_ups);
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }
  ~Job() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(report_);
    close(slave_);
    close(master_);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitForStop() {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t got = waitpid(pid_, &status, WUNTRACED | WNOHANG);
      if (got == pid_ && WIFSTOPPED(status)) return true;
      if (got == pid_) {
        ended_ = true;
        status_ = status;
        return false;
      }
      poll(nullptr, 0, 1);
    }
    return false;
  }
  termios Settings() const {
    termios settings{};
    tcgetattr(master_, &settings);
    return settings;
  }
  // The shell takes the terminal in its own settings, as a shell does when
  // a job stops without putting it back.
  void TakeInShellSettings() const { tcsetattr(master_, TCSANOW, &shells_settings_); }
  // The shell's line editor reads `count` bytes that come while the job is
  // stopped, a byte at a time (canonical mode off meanwhile), and leaves
  // the settings as it found them.
  std::string TakeWhatComes(std::size_t count) const {
    const termios found = Settings();
    termios byte_at_a_time = found;
    byte_at_a_time.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(master_, TCSANOW, &byte_at_a_time);
    std::string taken;
    char buffer[256];
    struct pollfd p = {slave_, POLLIN, 0};
    while (taken.size() < count && poll(&p, 1, 5000) > 0) {
      const ssize_t n = read(slave_, buffer, std::min(sizeof buffer, count - taken.size()));
      if (n <= 0) break;
      taken.append(buffer, static_cast<std::size_t>(n));
    }
    tcsetattr(master_, TCSANOW, &found);
    return taken;
  }
  // The shell reads its line: everything waiting on the terminal is taken.
  std::string TakeWaiting() const {
    std::string taken;
    char buffer[256];
    struct pollfd p = {slave_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(slave_, buffer, sizeof buffer);
      if (n <= 0) break;
      taken.append(buffer, static_cast<std::size_t>(n));
    }
    return taken;
  }
  void Continue() const { kill(pid_, SIGCONT); }
  bool WaitForRawMode() const {
    const auto deadline = Clock::now() + kPatience;
    while ((Settings().c_lflag & ICANON) != 0) {
      if (Clock::now() >= deadline) return false;
      poll(nullptr, 0, 1);
    }
    return true;
  }
  // What the child has reported once `text` is among it, or the child has
  // ended, or patience has run out.
  const std::string& ReportedUpTo(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    while (reported_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      struct pollfd p = {report_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      const ssize_t n = read(report_, buffer, sizeof buffer);
      if (n <= 0) break;
      reported_.append(buffer, static_cast<std::size_t>(n));
    }
    return reported_;
  }
  // The child's end, once it has reported Enter.
  bool EndedWell() {
    if (reported_.find("Enter") == std::string::npos) return false;
    if (!ended_ && waitpid(pid_, &status_, 0) == pid_) ended_ = true;
    return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  void RunChild(HandOver moment, int nth, bool report_wake_ups) const {
    SignalHandlersGuard handlers({PutBack, Resume});
    RawModeGuard raw_mode(slave_);
    if (!raw_mode.active()) _exit(3);
    TerminalReplies replies;
    replies.style_expected = replies.attributes_expected = true;
    replies.asked_ms = NowMs() - 10'000;  // long ago: the end does not wait for them
    std::function<void()> on_wake_up;
    if (report_wake_ups) {
      on_wake_up = [] {
        TakeRepaintRequest();
        Report("W ");
      };
    }
    TerminalKeySource keys(slave_, {}, on_wake_up, KeyDecoder::Setup{nullptr, &replies});
    stop_moment = moment;
    stop_at = nth;
    hand_over_probe = StopAtTheMoment;
    for (;;) {
      const std::optional<Key> key = keys.ReadKey();
      if (!key) _exit(4);
      const std::string name = KeyName(*key);
      Report(name + (name == "Enter" ? "" : " "));
      if (name == "Enter") break;
    }
    hand_over_probe = nullptr;
  }

  int master_ = -1;
  int slave_ = -1;
  termios shells_settings_{};
  int report_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string reported_;
};

// The stop is sent just after a byte has been read, and comes at the wait
// that follows: in the middle of the terminal's answers (their rest comes
// while the job is stopped, and the shell takes it with its line) or after a
// whole key. What the key source held is no beginning of the keys typed
// after the resume, whether they were typed while the job was stopped (then
// the shell's cooked mode had turned Enter into 10, which is undone) or
// after `fg`.
TEST(StopAndResume, AKeyCutOffByAStopTakesNoKeyTypedAfterIt) {
  const struct {
    const char* name;
    std::string_view before_stop;
    int stop_at_byte;
    bool type_while_stopped;
    const char* expected;
  } cases[] = {
      {"inside the answers, keys typed while stopped", kAnswers, 5, true, "3 6 Enter"},
      {"inside the answers, keys typed after fg", kAnswers, 5, false, "3 6 Enter"},
      {"after a whole key, keys typed while stopped", "a", 1, true, "a 3 6 Enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job job(HandOver::kKeyByteRead, c.stop_at_byte, false);
    const auto cut = static_cast<std::size_t>(c.stop_at_byte);
    job.Type(c.before_stop.substr(0, cut));
    ASSERT_TRUE(job.WaitForStop());
    EXPECT_NE(job.Settings().c_lflag & ICANON, 0u) << "the terminal is the shell's";
    job.Type(c.before_stop.substr(cut));
    EXPECT_EQ(job.TakeWhatComes(c.before_stop.size() - cut), c.before_stop.substr(cut));
    if (c.type_while_stopped) job.Type("36\r");
    job.Continue();
    if (!c.type_while_stopped) {
      ASSERT_TRUE(job.WaitForRawMode());
      job.Type("36\r");
    }
    EXPECT_EQ(job.ReportedUpTo("Enter"), c.expected);
    EXPECT_TRUE(job.EndedWell());
  }
}

// The key wait saw a byte waiting, and before it was read a stop that
// nothing holds off (SIGSTOP) gave the terminal to the shell, which took it
// in its own settings. After `fg` the wait is free: the resume's wake-up
// (the repaint, since the terminal was changed) runs at once, and the next
// key is read.
TEST(StopAndResume, AByteTakenDuringAStopLeavesTheWaitFree) {
  Job job(HandOver::kKeysSeenWaiting, 1, true, SIGSTOP);
  job.Type("a");
  ASSERT_TRUE(job.WaitForStop());
  job.TakeInShellSettings();
  EXPECT_EQ(job.TakeWaiting(), "a");
  job.Continue();
  EXPECT_EQ(job.ReportedUpTo("W"), "W ") << "no wake-up after the resume";
  job.Type("b\r");
  EXPECT_EQ(job.ReportedUpTo("Enter"), "W b Enter");
  EXPECT_TRUE(job.EndedWell());
}

}  // namespace
}  // namespace veldanor::platform
