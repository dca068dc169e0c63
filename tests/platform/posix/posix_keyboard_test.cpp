// Raw mode and the key sources on a real pseudo-terminal and a pipe: the
// terminal settings and their put-back, decoded keys, the Esc timeout,
// SIGINT as the break key, wake-ups, discarding, and the end of input.
#include "platform/posix/posix_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "harness/pty_peer.h"
#include "platform/posix/raw_mode.h"
#include "platform/posix/signal_state.h"
#include "platform/posix/terminal_queries.h"
#include "platform/posix/wakeup.h"
#include "terminal/terminal_replies.h"

namespace veldanor::platform {
namespace {

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = veldanor::testkit::OpenPtyPeer(master);
    ASSERT_GE(slave, 0);
  }
  void TearDown() override {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void Send(std::string_view bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

TEST_F(PseudoTerminal, RawModeIsSetAndPutBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    RawModeGuard guard(slave);
    ASSERT_TRUE(guard.active());
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    // A stop and a resume: put back, then raw again.
    RestoreTerminalModeForSignal();
    termios stopped{};
    ASSERT_EQ(tcgetattr(slave, &stopped), 0);
    EXPECT_EQ(stopped.c_lflag, before.c_lflag);
    ReenterRawModeAfterResume();
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Not a terminal: nothing happens.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(RawModeGuard(fds[0]).active());
  close(fds[0]);
  close(fds[1]);
}

// Keys from a file or pipe, the screen on the terminal: only echo and output
// processing change; line editing, the signal keys and the input
// translation stay as the user had them.
TEST_F(PseudoTerminal, ScreenOnlyChangesEchoAndOutputProcessing) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    RawModeGuard guard(slave, TerminalUse::kScreenOnly);
    ASSERT_TRUE(guard.active());
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag, before.c_lflag & ~static_cast<tcflag_t>(ECHO | ECHONL));
    EXPECT_EQ(during.c_oflag, before.c_oflag & ~static_cast<tcflag_t>(OPOST));
    EXPECT_EQ(during.c_iflag, before.c_iflag);
    EXPECT_EQ(during.c_cflag, before.c_cflag);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Waits until the terminal, in canonical mode, holds `count` bytes of
// complete lines.
bool WaitForCookedBytes(int fd, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int waiting = 0;
  while (ioctl(fd, FIONREAD, &waiting) == 0 && waiting < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 10);
  }
  return waiting == count;
}

// Lines typed while the terminal was still in cooked mode come out of it
// with Enter turned into 10 (ICRNL); they are read as the keys typed, and a
// Ctrl+J typed after raw mode began stays 10.
TEST_F(PseudoTerminal, KeysTypedAheadInCookedModeAreReadAsTyped) {
  Send("5\r36\r2");
  ASSERT_TRUE(WaitForCookedBytes(slave, 5));  // "5\n36\n"; the "2" is not a line yet
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  for (int code : {int{'5'}, 13, int{'3'}, int{'6'}, 13, int{'2'}}) {
    EXPECT_EQ(keys.ReadKey(), (Key{static_cast<std::uint8_t>(code), 0})) << code;
  }
  Send("\n\r");
  EXPECT_EQ(keys.ReadKey(), (Key{10, 0}));
  EXPECT_EQ(keys.ReadKey(), (Key{13, 0}));
}

// The undo against the terminal's own input translation: each combination
// of ICRNL, INLCR and IGNCR is set on the pseudo-terminal, CR and LF are
// typed, and what the line discipline delivers is undone. Each comes back
// as typed, except where the translation gave both the same byte (then
// Enter) or dropped one.
TEST_F(PseudoTerminal, UndoInputTranslationReversesTheLineDiscipline) {
  for (tcflag_t flags = 0; flags < 8; ++flags) {
    const tcflag_t iflag =
        ((flags & 1) ? ICRNL : 0) | ((flags & 2) ? INLCR : 0) | ((flags & 4) ? IGNCR : 0);
    SCOPED_TRACE(flags);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    cfmakeraw(&settings);
    settings.c_iflag |= iflag;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
    // What the line discipline makes of CR alone and of LF alone (-1: dropped).
    int given[2];
    for (int k = 0; k < 2; ++k) {
      Send(k == 0 ? "\r." : "\n.");
      std::uint8_t bytes[2] = {0, 0};
      ASSERT_GE(read(slave, bytes, 1), 1);
      if (bytes[0] != '.') {
        ASSERT_EQ(read(slave, bytes + 1, 1), 1);
      }
      given[k] = bytes[0] == '.' ? -1 : bytes[0];
    }
    const bool same = given[0] == given[1];
    for (int k = 0; k < 2; ++k) {
      if (given[k] < 0) continue;
      const std::uint8_t typed = k == 0 ? 13 : 10;
      EXPECT_EQ(UndoInputTranslation(static_cast<std::uint8_t>(given[k]), iflag), same ? 13 : typed)
          << "typed " << int{typed} << ", given " << given[k];
    }
  }
}

// No byte beyond the last key read is taken from the terminal: what is left
// is there for whoever reads the terminal next.
TEST_F(PseudoTerminal, NoByteBeyondTheLastKeyReadIsTaken) {
  RawModeGuard guard(slave);
  {
    TerminalKeySource keys(slave);
    Send("a\x1b[Ab\r");
    EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), (Key{0, scan::kUp}));
  }
  char rest[8] = {};
  struct pollfd p = {slave, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(read(slave, rest, sizeof rest), 2);
  EXPECT_STREQ(rest, "b\r");
}

// The answers to the questions that are still on their way when the run
// ends are taken, so the next program does not read them as keys; a
// terminal that has not answered long after the questions is silent, and
// the end does not wait for it.
TEST_F(PseudoTerminal, AnswersStillToComeAreTakenButASilentTerminalIsNotWaitedFor) {
  RawModeGuard guard(slave);
  auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  {
    TerminalReplies replies;
    replies.style_expected = replies.attributes_expected = true;
    replies.asked_ms = now_ms();
    TerminalKeySource keys(slave, {}, {}, KeyDecoder::Setup{nullptr, &replies});
    Send("\x1bP1$r2 q\x1b\\\x1b[5;1R\x1b[?1;2c");
  }
  struct pollfd p = {slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "an answer was left for the next program";

  TerminalReplies replies;
  replies.style_expected = replies.attributes_expected = true;
  replies.asked_ms = now_ms() - 10'000;
  const auto start = std::chrono::steady_clock::now();
  { TerminalKeySource keys(slave, {}, {}, KeyDecoder::Setup{nullptr, &replies}); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150))
      << "the end waited for a terminal that never answered";
}

// A key sequence whose first byte comes just before the wait for answers
// ends is still read whole once the rest comes (within the escape timeout):
// the wait gives up on the answers only when the link is quiet, and never
// makes the ESC of a Left an Esc key.
TEST_F(PseudoTerminal, AKeyAtTheEndOfTheWaitForAnswersIsReadWhole) {
  RawModeGuard guard(slave);
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  TerminalReplies replies;
  replies.style_expected = replies.attributes_expected = true;
  replies.asked_ms = now_ms() - kAnswerWaitMs + 10;  // the wait ends in 10 ms
  TerminalKeySource keys(slave, {}, {}, KeyDecoder::Setup{nullptr, &replies});
  Send("\x1b");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Send("[D");
  });
  EXPECT_EQ(keys.ReadKey(), (Key{0, scan::kLeft}));
  rest.join();
}

// The bytes sent to the terminal's keyboard have reached its reader (the
// pseudo-terminal passes them on a moment later).
bool ArriveFor(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

// Everything the terminal has been sent so far.
std::string Asked(int master) {
  std::string asked;
  struct pollfd p = {master, POLLIN, 0};
  char buffer[256];
  while (poll(&p, 1, 0) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    asked.append(buffer, static_cast<std::size_t>(n));
  }
  return asked;
}

constexpr std::string_view kAsked = "\x1bP$q q\x1b\\\x1b[c";

// The questions go out when no typed byte is waiting: at once when nothing
// is typed ahead; after the keys typed ahead otherwise,
// found so before the key wait; never when keys are left beyond the last
// one used, which stay for the next program.
TEST_F(PseudoTerminal, TheTerminalIsAskedWhenNoTypedByteIsWaiting) {
  RawModeGuard guard(slave);
  const TerminalQuestions questions{slave, TerminalFamily::Xterm};
  {
    TerminalReplies replies;
    TerminalKeySource keys(slave, {}, {}, {nullptr, &replies}, questions);
    EXPECT_EQ(Asked(master), kAsked);
    Send("\x1bP1$r4 q\x1b\\\x1b[?1;2cz");
    EXPECT_EQ(keys.ReadKey(), (Key{'z', 0}));
    EXPECT_EQ(replies.cursor_style, 4);
    EXPECT_FALSE(replies.AnswersExpected());
  }
  {
    TerminalReplies replies;
    Send("ab");
    ASSERT_TRUE(ArriveFor(slave));
    TerminalKeySource keys(slave, {}, {}, {nullptr, &replies}, questions);
    EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(Asked(master), "");
    EXPECT_EQ(keys.ReadKey(), (Key{'b', 0}));
    EXPECT_FALSE(keys.KeyWaiting());
    EXPECT_EQ(Asked(master), kAsked);
    EXPECT_TRUE(replies.style_expected);
    Send("\x1bP1$r2 q\x1b\\\x1b[?6c");
  }
  {
    TerminalReplies replies;
    Send("ab");
    ASSERT_TRUE(ArriveFor(slave));
    {
      TerminalKeySource keys(slave, {}, {}, {nullptr, &replies}, questions);
      EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
    }
    EXPECT_EQ(Asked(master), "");
    EXPECT_FALSE(replies.AnswersExpected());
    char rest[4] = {};
    EXPECT_EQ(read(slave, rest, sizeof rest), 1);
    EXPECT_STREQ(rest, "b");
  }
}

// A run that ends before it could ask (every key was typed ahead) asks at
// its end, with nothing waiting, and waits for the answers.
TEST_F(PseudoTerminal, ARunAllTypedAheadAsksAtItsEndAndTakesTheAnswers) {
  RawModeGuard guard(slave);
  TerminalReplies replies;
  Send("a");
  ASSERT_TRUE(ArriveFor(slave));
  std::thread terminal([&] {
    std::string asked;
    while (asked.size() < kAsked.size()) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      asked += Asked(master);
    }
    Send("\x1bP1$r3 q\x1b\\\x1b[?1;2c");
  });
  {
    TerminalKeySource keys(slave, {}, {}, {nullptr, &replies}, {slave, TerminalFamily::Xterm});
    EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
    keys.AwaitAnswers();
    EXPECT_EQ(replies.cursor_style, 3);
  }
  terminal.join();
  struct pollfd p = {slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "an answer was left for the next program";
}

// At the end of a run that scrolled the terminal, a terminal that has
// answered before is asked once more and its answer waited for and taken:
// then it has taken the scroll before the next program writes. A terminal
// that never answered is not asked, nor one with a key waiting, which stays
// for the next program.
TEST_F(PseudoTerminal, TheEndAfterAScrollWaitsUntilTheTerminalHasCaughtUp) {
  RawModeGuard guard(slave);
  // xterm is asked at the start and answers; vt100 is asked nothing.
  for (const TerminalFamily family : {TerminalFamily::Xterm, TerminalFamily::Vt100}) {
    for (const bool key_waiting : {false, true}) {
      const bool answered_before = family == TerminalFamily::Xterm;
      SCOPED_TRACE(testing::Message()
                   << "answered before: " << answered_before << ", key waiting: " << key_waiting);
      TerminalReplies replies;
      TerminalKeySource keys(slave, {}, {}, {nullptr, &replies}, {slave, family});
      if (answered_before) {
        EXPECT_EQ(Asked(master), kAsked);
        Send("\x1bP1$r4 q\x1b\\\x1b[?1;2c");
        keys.AwaitAnswers();
      }
      EXPECT_EQ(replies.attributes_answered, answered_before);
      if (key_waiting) {
        Send("k");
        ASSERT_TRUE(ArriveFor(slave));
      }
      const bool asked = answered_before && !key_waiting;
      std::thread terminal([&] {
        if (!asked) return;
        std::string question;
        struct pollfd p = {master, POLLIN, 0};
        while (question.size() < 3 && poll(&p, 1, 5000) > 0) question += Asked(master);
        EXPECT_EQ(question, "\x1b[c");
        Send("\x1b[?1;2c");
      });
      keys.AwaitTerminalCaughtUp();
      terminal.join();
      EXPECT_EQ(Asked(master), "");
      EXPECT_FALSE(replies.AnswersExpected());
      if (key_waiting) {
        char rest[4] = {};
        EXPECT_EQ(read(slave, rest, sizeof rest), 1) << "the key waiting was taken";
      }
      struct pollfd p = {slave, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 0), 0) << "an answer was left for the next program";
    }
  }
}

// A SIGINT that was ignored stays ignored: it is no break key, and the
// disposition is still SIG_IGN afterwards.
TEST_F(PseudoTerminal, IgnoredInterruptStaysIgnored) {
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &before);
  {
    RawModeGuard guard(slave);
    TerminalKeySource keys(slave);
    raise(SIGINT);
    Send("x");
    EXPECT_EQ(keys.ReadKey(), (Key{'x', 0}));
  }
  struct sigaction after {};
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A SIGINT that comes the moment the break handler is in force is the
// break key, not forgotten.
TEST_F(PseudoTerminal, InterruptRightAfterTheHandlerIsSetIsKept) {
  RawModeGuard guard(slave);
  hand_over_probe = [](HandOver moment) {
    if (moment == HandOver::kBreakHandlerSet) raise(SIGINT);
  };
  TerminalKeySource keys(slave);
  hand_over_probe = nullptr;
  ASSERT_TRUE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), kBreakKey);
}

TEST_F(PseudoTerminal, KeysTypedBeforeRawModeAreKept) {
  Send("5");
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  // In canonical mode the 5 was waiting for a line end; raw mode releases it.
  EXPECT_EQ(keys.ReadKey(), (Key{'5', 0}));
}

TEST_F(PseudoTerminal, DecodesSequencesAndSettlesALoneEsc) {
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  Send("a\x1b[A\x1b[1;5");
  EXPECT_TRUE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
  EXPECT_EQ(keys.ReadKey(), (Key{0, 72}));
  EXPECT_FALSE(keys.KeyWaiting());  // the rest of Ctrl+Left is still to come
  Send("D");
  EXPECT_EQ(keys.ReadKey(), (Key{0, 115}));
  // A lone Esc arrives after the short timeout, not before.
  Send("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keys.ReadKey(), (Key{27, 0}));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kEscapeTimeoutMs - 5));
}

TEST_F(PseudoTerminal, EraseCharacterIsBackspace) {
  termios settings{};
  ASSERT_EQ(tcgetattr(slave, &settings), 0);
  settings.c_cc[VERASE] = 8;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  Send("\x7f\x08z");
  EXPECT_EQ(keys.ReadKey(), (Key{8, 0}));
  EXPECT_EQ(keys.ReadKey(), (Key{'z', 0}));
}

TEST_F(PseudoTerminal, InterruptSignalIsTheBreakKey) {
  struct sigaction before = {};
  sigaction(SIGINT, nullptr, &before);
  {
    RawModeGuard guard(slave);
    TerminalKeySource keys(slave);
    raise(SIGINT);
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), kBreakKey);
    EXPECT_FALSE(keys.KeyWaiting());
  }
  struct sigaction after = {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(PseudoTerminal, WakeUpRunsTheActionAndWaitsOn) {
  RawModeGuard guard(slave);
  int wakeup_actions = 0;
  TerminalKeySource keys(slave, {}, [&] { ++wakeup_actions; });
  WakeFromSignal();
  Send("k");
  EXPECT_EQ(keys.ReadKey(), (Key{'k', 0}));
  EXPECT_EQ(wakeup_actions, 1);
}

TEST_F(PseudoTerminal, DiscardDropsWaitingKeys) {
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  Send("abc\x1b[");
  raise(SIGINT);
  EXPECT_TRUE(keys.KeyWaiting());
  keys.DiscardKeys();
  EXPECT_FALSE(keys.KeyWaiting());
  Send("d");
  EXPECT_EQ(keys.ReadKey(), (Key{'d', 0}));
}

TEST_F(PseudoTerminal, HangUpEndsTheInput) {
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  Send("q");
  EXPECT_EQ(keys.ReadKey(), (Key{'q', 0}));
  close(master);
  master = -1;
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
}

// A seekable file is left just past the last byte used; discarding keys
// throws nothing of it away.
TEST(StreamKeySourceTest, FileOffsetIsLeftJustPastTheLastByteUsed) {
  char path[] = "/tmp/veldanor-keys-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(write(fd, "abcdef", 6), 6);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  {
    StreamKeySource keys(fd);
    EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
    keys.DiscardKeys();
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), (Key{'b', 0}));
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2);
  close(fd);
}

TEST(StreamKeySourceTest, EveryByteIsAKeyAndEndIsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string_view bytes("a\0\x7f\x1b[A\r", 7);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), 7);
  close(fds[1]);
  StreamKeySource keys(fds[0]);
  EXPECT_TRUE(keys.KeyWaiting());
  for (int code : {int{'a'}, 254, 127, 27, int{'['}, int{'A'}, 13}) {
    EXPECT_EQ(keys.ReadKey(), (Key{static_cast<std::uint8_t>(code), 0}));
  }
  EXPECT_FALSE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
  close(fds[0]);
}

}  // namespace
}  // namespace veldanor::platform
