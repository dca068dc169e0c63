// The console key source on recorded input: keys are taken out of the
// buffer only when they are read (a key found waiting stays there for the
// next program until then), records that give no key are passed over, a
// change of the buffer's size asks for a repaint, a repeat count gives its
// key that many times, the break of a control event comes first, and a
// console that is gone ends the input.
#include "platform/windows/console_keyboard.h"

#include <gtest/gtest.h>

#include "platform/windows/console_keys.h"
#include "platform/windows/fake_console.h"

namespace veldanor::platform::windows {
namespace {

using testkit::FakeConsoleInput;

ConsoleKeyEvent Letter(char16_t c, bool down = true) {
  ConsoleKeyEvent event;
  event.key_down = down;
  event.virtual_key = static_cast<std::uint16_t>(c >= u'a' ? c - u'a' + u'A' : c);
  event.scan = 0x1E;
  event.character = c;
  return event;
}

TEST(ConsoleKeySource, KeysAreTakenOnlyWhenRead) {
  FakeConsoleInput input;
  int repaints = 0;
  ConsoleKeySource keys(input, [&] { ++repaints; });
  input.Other(ConsoleInputEvent::Kind::Other);  // a focus event
  input.Key(Letter(u'a', false));               // a key released
  input.Other(ConsoleInputEvent::Kind::BufferSize);
  input.Key(Letter(u'a'));
  input.Key(Letter(u'b'));
  EXPECT_TRUE(keys.KeyWaiting());
  EXPECT_EQ(input.events.size(), 2u);  // the key waits in the buffer
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
  EXPECT_EQ(input.events.size(), 1u);  // 'b' is left for whoever reads next
  EXPECT_EQ(keys.ReadKey(), (Key{'b', 0}));
  EXPECT_FALSE(keys.KeyWaiting());
}

TEST(ConsoleKeySource, ARepeatCountGivesTheKeyThatManyTimes) {
  FakeConsoleInput input;
  ConsoleKeySource keys(input);
  ConsoleKeyEvent held = Letter(u'x');
  held.repeat_count = 3;
  input.Key(held);
  ConsoleKeyEvent none = Letter(u'y');
  none.repeat_count = 0;  // taken as once
  input.Key(none);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keys.ReadKey(), (Key{'x', 0}));
  EXPECT_EQ(keys.ReadKey(), (Key{'y', 0}));
  EXPECT_FALSE(keys.KeyWaiting());
}

TEST(ConsoleKeySource, AControlEventIsTheBreakKey) {
  FakeConsoleInput input;
  ConsoleKeySource keys(input);
  // Ctrl+C or Ctrl+Break while the program waits: the break key.
  input.control_events = 1;
  EXPECT_EQ(keys.ReadKey(), kBreakKey);
  // One that came before: waiting, and read before the keys typed after it.
  input.break_pending = true;
  input.Key(Letter(u'a'));
  EXPECT_TRUE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), kBreakKey);
  EXPECT_EQ(keys.ReadKey(), (Key{'a', 0}));
}

TEST(ConsoleKeySource, DiscardThrowsAwayKeysAndTheBreak) {
  FakeConsoleInput input;
  ConsoleKeySource keys(input);
  ConsoleKeyEvent held = Letter(u'x');
  held.repeat_count = 5;
  input.Key(held);
  EXPECT_EQ(keys.ReadKey(), (Key{'x', 0}));
  input.Key(Letter(u'y'));
  input.break_pending = true;
  keys.DiscardKeys();
  EXPECT_FALSE(keys.KeyWaiting());
  input.later.push_back({});
  input.later.back().push_back({ConsoleInputEvent::Kind::Key, Letter(u'z')});
  EXPECT_EQ(keys.ReadKey(), (Key{'z', 0}));
}

TEST(ConsoleKeySource, KeysTypedWhileWaitingAreRead) {
  FakeConsoleInput input;
  ConsoleKeySource keys(input);
  input.later.push_back({{ConsoleInputEvent::Kind::Other, {}}});
  input.later.push_back({{ConsoleInputEvent::Kind::Key, Letter(u'q')}});
  EXPECT_EQ(keys.ReadKey(), (Key{'q', 0}));
  EXPECT_EQ(input.waits, 2);
}

TEST(ConsoleKeySource, AConsoleThatIsGoneEndsTheInput) {
  FakeConsoleInput input;
  ConsoleKeySource keys(input);
  EXPECT_EQ(keys.ReadKey(), std::nullopt);
  EXPECT_FALSE(keys.KeyWaiting());
}

}  // namespace
}  // namespace veldanor::platform::windows
