// Raw mode and the key sources on a real pseudo-terminal and a pipe: the
// terminal settings and their put-back, decoded keys, the Esc timeout,
// SIGINT as the break key, wake-ups, discarding, and the end of input.
#include "platform/posix_keyboard.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "platform/raw_mode.h"
#include "platform/wakeup.h"

namespace veldanor::platform {
namespace {

// Gives each test a fresh pseudo-terminal: bytes written to the master arrive on the slave as if
// typed, and the code under test reads the slave. O_NOCTTY keeps it from becoming the controlling
// terminal.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
  }
  void TearDown() override {
    // Runs even when an ASSERT ended SetUp early; a descriptor at -1 is not open and is passed
    // over.
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

TEST_F(PseudoTerminal, RawModeIsSetAndPutBack) {
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    RawModeGuard guard(slave);
    ASSERT_TRUE(guard.active());
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    // A stop and a resume: put back, then raw again.
    RestoreTerminalModeForSignal();
    struct termios stopped;
    ASSERT_EQ(tcgetattr(slave, &stopped), 0);
    EXPECT_EQ(stopped.c_lflag, before.c_lflag);
    ReenterRawModeAfterResume();
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  }
  // Read after the block, because the guard's destructor is what puts the settings back.
  struct termios after;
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

TEST_F(PseudoTerminal, KeysTypedBeforeRawModeAreKept) {
  Send("5");
  // Going raw must leave the input queue alone: a switch with TCSAFLUSH would throw the 5 away.
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  // In canonical mode the 5 was waiting for a line end; raw mode releases it.
  EXPECT_EQ(keys.ReadKey(), (Key{'5', 0}));
}

TEST_F(PseudoTerminal, DecodesSequencesAndSettlesALoneEsc) {
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  // Three parts: a plain a, the whole Up sequence, read as code 0 with scan code 72, and the start
  // of Ctrl+Left, which gives 115 only once the D arrives.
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
  // Only a lower bound is checked, with 5 ms of slack, so a slow machine cannot fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kEscapeTimeoutMs - 5));
}

TEST_F(PseudoTerminal, EraseCharacterIsBackspace) {
  struct termios settings;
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
  struct sigaction before;
  sigaction(SIGINT, nullptr, &before);
  {
    RawModeGuard guard(slave);
    TerminalKeySource keys(slave);
    // raise returns only after the handler has run, so the break is already pending on the next
    // line.
    raise(SIGINT);
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), kBreakKey);
    EXPECT_FALSE(keys.KeyWaiting());
  }
  struct sigaction after;
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(PseudoTerminal, WakeUpRunsTheActionAndWaitsOn) {
  RawModeGuard guard(slave);
  int wakeup_actions = 0;
  TerminalKeySource keys(slave, {}, [&] { ++wakeup_actions; });
  // The wake-up is pending before the key is sent, so ReadKey has to run the action and then go on
  // to the k instead of returning without a key.
  WakeFromSignal();
  Send("k");
  EXPECT_EQ(keys.ReadKey(), (Key{'k', 0}));
  EXPECT_EQ(wakeup_actions, 1);
}

TEST_F(PseudoTerminal, DiscardDropsWaitingKeys) {
  RawModeGuard guard(slave);
  TerminalKeySource keys(slave);
  // The unfinished sequence must be dropped too: a kept Esc [ would join with the later d, and
  // ReadKey would not return a plain d.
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
  // Marks the master closed, so TearDown does not close the same number a second time.
  master = -1;
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
}

TEST(StreamKeySourceTest, EveryByteIsAKeyAndEndIsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The length is given because the text holds a zero byte; without it the view would end after
  // the a.
  const std::string_view bytes("a\0\x7f\x1b[A\r", 7);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), 7);
  close(fds[1]);
  StreamKeySource keys(fds[0]);
  EXPECT_TRUE(keys.KeyWaiting());
  // Nothing is decoded as on a terminal: Esc [ A comes as three keys, not as Up, and the zero byte
  // is expected as 254.
  for (int code : {int{'a'}, 254, 127, 27, int{'['}, int{'A'}, 13}) {
    EXPECT_EQ(keys.ReadKey(), (Key{static_cast<std::uint8_t>(code), 0}));
  }
  EXPECT_FALSE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
  close(fds[0]);
}

}  // namespace
}  // namespace veldanor::platform
