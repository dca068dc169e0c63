// Recorded console key events as the PC keyboard's keys: each event (the
// fields of a KEY_EVENT_RECORD) gives the character code or extended key
// that the PC keyboard gives for that key with those modifiers, including
// the keys that no terminal sends and those Wine cannot type (Ctrl+Break,
// Alt+keypad codes, AltGr, Esc with or without its character), and the key
// table gives it the PC's meaning.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/key_table.h"

namespace veldanor::platform::windows {
namespace {

namespace vk = virtual_key;
using control::kEnhanced;
using control::kLeftAlt;
using control::kLeftCtrl;
using control::kNumLock;
using control::kRightAlt;
using control::kShift;

// Builds a pressed key from the fields the translation is tested on. It does not set key_down or
// repeat_count, which stay at the defaults of ConsoleKeyEvent, so the cases below rely on a new
// event being a key press.
ConsoleKeyEvent Down(std::uint16_t virtual_key_code, std::uint16_t scan_code, char16_t character,
                     std::uint32_t state = 0) {
  ConsoleKeyEvent event;
  event.virtual_key = virtual_key_code;
  event.scan = scan_code;
  event.character = character;
  event.control_state = state;
  return event;
}

// Takes the event by value, so Up(Down(...)) turns its own copy into the release of the same key
// with the code, scan, character and modifiers unchanged. The Alt+keypad cases need this, because
// there the character arrives with the release of Alt.
ConsoleKeyEvent Up(ConsoleKeyEvent event) {
  event.key_down = false;
  return event;
}

// A key with a character code has scan 0, even when the event carried a scan code: the A key comes
// in with scan 0x1E and is expected as 'a', 0.
constexpr std::optional<Key> Char(std::uint8_t code) {
  return Key{code, 0};
}
// An extended key has character 0, and its scan field tells which key it is. Alt+A, for example,
// is expected as 0, 30.
constexpr std::optional<Key> Ext(std::uint8_t scan_code) {
  return Key{0, scan_code};
}
// An event that gives no key at all. This differs from a key whose two fields are both 0, which is
// Ctrl+Break.
constexpr std::optional<Key> kNone = std::nullopt;

// One recorded event and the key it must give. An empty key means that the event must be passed
// over, which is checked as strictly as a wrong code.
struct KeyCase {
  const char* name = "";
  ConsoleKeyEvent event;
  std::optional<Key> key;
};

// Virtual-key codes of the keys below (as the console reports them).
constexpr std::uint16_t kVkA = 'A', kVkC = 'C', kVk1 = '1', kVk2 = '2', kVk6 = '6', kVk0 = '0';
// Esc is recorded with character 0x1B and with character 0, and both must give code 27, so the
// translation cannot rely on the character alone for this key.
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B;
constexpr std::uint16_t kVkSpace = 0x20, kVkPrior = 0x21, kVkEnd = 0x23, kVkHome = 0x24;
// kVkClear is what keypad 5 reports without Num Lock: alone it gives nothing, with Ctrl the
// extended key 143.
constexpr std::uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkDelete = 0x2E, kVkClear = 0x0C;
// kVkNumpad7 comes with scan 0x47, the same as Home. The two events differ in virtual key,
// character and Num Lock state, and must give '7' and the extended Home key.
constexpr std::uint16_t kVkSnapshot = 0x2C, kVkNumpad7 = 0x67, kVkMultiply = 0x6A;
constexpr std::uint16_t kVkSubtract = 0x6D, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF10 = 0x79;
constexpr std::uint16_t kVkF11 = 0x7A, kVkF12 = 0x7B, kVkMinus = 0xBD, kVkPlus = 0xBB;
// kVkOem4 stands for a key whose character depends on the layout, so the cases give it several
// characters with the same scan 0x1A. kVkPacket carries text that was put into the input, with
// scan 0, so only its character can tell what was typed.
constexpr std::uint16_t kVkOem4 = 0xDB, kVkQ = 'Q', kVkPacket = 0xE7;

// Characters are expected as code page 437 codes, not Unicode: U+00E9 gives 130 and U+2302 gives
// 127. One that the page lacks, such as the euro, gives the bell request key instead of being
// dropped. A surrogate pair asks for the bell once, since the first half gives nothing and the
// second half the request.
TEST(ConsoleKeys, EventsGiveThePcKeys) {
  // Modifiers and the enhanced flag decide between events that are otherwise alike. Alt+Enter
  // gives extended 28 (0x1C), but with kEnhanced, the keypad's Enter, it gives 166. Alt with the
  // keypad's End gives nothing because it is a digit of an Alt code, while Alt with the separate
  // Home is an extended key. Right Alt alone acts as Alt, but together with left Ctrl it is AltGr
  // and the layout's character counts.
  const KeyCase cases[] = {
      // Characters come from the layout.
      {"a", Down(kVkA, 0x1E, u'a'), Char('a')},
      {"Shift+A", Down(kVkA, 0x1E, u'A', kShift), Char('A')},
      {"1", Down(kVk1, 0x02, u'1'), Char('1')},
      {"Shift+1 (!)", Down(kVk1, 0x02, u'!', kShift), Char('!')},
      {"an e acute", Down(kVkOem4, 0x1A, u'\u00e9'), Char(130)},
      {"the glyph of 127", Down(kVkOem4, 0x1A, u'\u2302'), Char(127)},
      {"a character code page 437 lacks", Down(kVkOem4, 0x1A, u'\u20ac'), kBellRequestKey},
      {"Space", Down(kVkSpace, 0x39, u' '), Char(' ')},
      {"Ctrl+Space", Down(kVkSpace, 0x39, u' ', kLeftCtrl), Char(' ')},
      {"Alt+Space", Down(kVkSpace, 0x39, u' ', kLeftAlt), Char(' ')},
      // Control codes.
      {"Ctrl+A", Down(kVkA, 0x1E, u'\x01', kLeftCtrl), Char(1)},
      {"Ctrl+A with no character", Down(kVkA, 0x1E, 0, kLeftCtrl), Char(1)},
      {"Ctrl+C as a key", Down(kVkC, 0x2E, u'\x03', kLeftCtrl), Char(3)},
      {"Ctrl+2", Down(kVk2, 0x03, 0, kLeftCtrl), Ext(scan::kCtrl2)},
      {"Ctrl+6", Down(kVk6, 0x07, u'\x1e', kLeftCtrl), Char(30)},
      {"Ctrl+-", Down(kVkMinus, 0x0C, u'\x1f', kLeftCtrl), Char(31)},
      {"Ctrl+[", Down(kVkOem4, 0x1A, u'\x1b', kLeftCtrl), Char(27)},
      {"Ctrl+1 gives nothing", Down(kVk1, 0x02, 0, kLeftCtrl), kNone},
      {"Enter", Down(kVkReturn, 0x1C, u'\r'), Char(13)},
      {"Ctrl+Enter", Down(kVkReturn, 0x1C, u'\n', kLeftCtrl), Char(10)},
      {"keypad Enter", Down(kVkReturn, 0x1C, u'\r', kEnhanced), Char(13)},
      {"Backspace", Down(kVkBack, 0x0E, u'\b'), Char(8)},
      {"Ctrl+Backspace", Down(kVkBack, 0x0E, u'\x7f', kLeftCtrl), Char(127)},
      {"Tab", Down(kVkTab, 0x0F, u'\t'), Char(9)},
      {"Esc", Down(kVkEscape, 0x01, u'\x1b'), Char(27)},
      {"Esc with character 0 (as Wine sends it)", Down(kVkEscape, 0x01, 0), Char(27)},
      // Extended keys.
      {"Shift+Tab", Down(kVkTab, 0x0F, 0, kShift), Ext(scan::kShiftTab)},
      {"Ctrl+Tab", Down(kVkTab, 0x0F, 0, kLeftCtrl), Ext(148)},
      {"Alt+A", Down(kVkA, 0x1E, u'a', kLeftAlt), Ext(30)},
      {"Alt+Shift+Q", Down(kVkQ, 0x10, u'Q', kLeftAlt | kShift), Ext(16)},
      {"Right Alt+A on a layout without AltGr", Down(kVkA, 0x1E, u'a', kRightAlt), Ext(30)},
      {"Alt+1", Down(kVk1, 0x02, u'1', kLeftAlt), Ext(scan::kAlt1)},
      {"Alt+0", Down(kVk0, 0x0B, u'0', kLeftAlt), Ext(129)},
      {"Alt+-", Down(kVkMinus, 0x0C, u'-', kLeftAlt), Ext(scan::kAltMinus)},
      {"Alt+=", Down(kVkPlus, 0x0D, u'=', kLeftAlt), Ext(scan::kAltEquals)},
      {"Alt+Esc", Down(kVkEscape, 0x01, 0, kLeftAlt), Ext(scan::kAltEsc)},
      {"Alt+Backspace", Down(kVkBack, 0x0E, 0, kLeftAlt), Ext(scan::kAltBackspace)},
      {"Alt+Enter", Down(kVkReturn, 0x1C, u'\r', kLeftAlt), Ext(0x1C)},
      {"Alt+keypad Enter", Down(kVkReturn, 0x1C, u'\r', kLeftAlt | kEnhanced), Ext(166)},
      {"F1", Down(kVkF1, 0x3B, 0), Ext(scan::kF1)},
      {"F10", Down(kVkF10, 0x44, 0), Ext(68)},
      {"Shift+F1", Down(kVkF1, 0x3B, 0, kShift), Ext(scan::kShiftF1)},
      {"Ctrl+F1", Down(kVkF1, 0x3B, 0, kLeftCtrl), Ext(scan::kCtrlF1)},
      {"Alt+F1", Down(kVkF1, 0x3B, 0, kLeftAlt), Ext(scan::kAltF1)},
      {"F11", Down(kVkF11, 0x57, 0), Ext(scan::kF11)},
      {"F12", Down(kVkF12, 0x58, 0), Ext(scan::kF12)},
      {"Shift+F12", Down(kVkF12, 0x58, 0, kShift), Ext(scan::kShiftF12)},
      {"Ctrl+F11", Down(kVkF11, 0x57, 0, kLeftCtrl), Ext(scan::kCtrlF11)},
      {"Alt+F12", Down(kVkF12, 0x58, 0, kLeftAlt), Ext(scan::kAltF12)},
      // The cursor and editing keys: the separate ones and their keypad twins.
      {"Home", Down(kVkHome, 0x47, 0, kEnhanced), Ext(scan::kHome)},
      {"keypad Home", Down(kVkHome, 0x47, 0), Ext(scan::kHome)},
      {"keypad 7 with Num Lock", Down(kVkNumpad7, 0x47, u'7', kNumLock), Char('7')},
      {"Shift+Home", Down(kVkHome, 0x47, 0, kShift | kEnhanced), Ext(scan::kHome)},
      {"Ctrl+Home", Down(kVkHome, 0x47, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlHome)},
      {"Ctrl+keypad Home", Down(kVkHome, 0x47, 0, kLeftCtrl), Ext(scan::kCtrlHome)},
      {"Alt+Home", Down(kVkHome, 0x47, 0, kLeftAlt | kEnhanced), Ext(scan::kAltHome)},
      {"Left", Down(kVkLeft, 0x4B, 0, kEnhanced), Ext(scan::kLeft)},
      {"Ctrl+Left", Down(kVkLeft, 0x4B, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlLeft)},
      {"Alt+Left", Down(kVkLeft, 0x4B, 0, kLeftAlt | kEnhanced), Ext(scan::kAltLeft)},
      {"Up", Down(kVkUp, 0x48, 0, kEnhanced), Ext(scan::kUp)},
      {"Ctrl+Up", Down(kVkUp, 0x48, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlUp)},
      {"End", Down(kVkEnd, 0x4F, 0, kEnhanced), Ext(scan::kEnd)},
      {"Ctrl+End", Down(kVkEnd, 0x4F, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlEnd)},
      {"PgUp", Down(kVkPrior, 0x49, 0, kEnhanced), Ext(scan::kPgUp)},
      {"Ctrl+PgUp", Down(kVkPrior, 0x49, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlPgUp)},
      {"Del", Down(kVkDelete, 0x53, 0, kEnhanced), Ext(scan::kDel)},
      {"Alt+Del", Down(kVkDelete, 0x53, 0, kLeftAlt | kEnhanced), Ext(scan::kAltDel)},
      {"keypad 5 without Num Lock", Down(kVkClear, 0x4C, 0), kNone},
      {"Ctrl+keypad 5", Down(kVkClear, 0x4C, 0, kLeftCtrl), Ext(143)},
      {"keypad *", Down(kVkMultiply, 0x37, u'*'), Char('*')},
      {"Ctrl+keypad *", Down(kVkMultiply, 0x37, 0, kLeftCtrl), Ext(150)},
      {"Ctrl+keypad -", Down(kVkSubtract, 0x4A, 0, kLeftCtrl), Ext(142)},
      {"keypad /", Down(kVkDivide, 0x35, u'/', kEnhanced), Char('/')},
      {"Ctrl+PrtSc", Down(kVkSnapshot, 0x37, 0, kLeftCtrl | kEnhanced), Ext(scan::kCtrlPrtSc)},
      // Ctrl+Break, as a key event.
      {"Ctrl+Break", Down(vk::kCancel, 0x46, 0, kLeftCtrl | kEnhanced), kBreakKey},
      // Alt+keypad codes: the digits give nothing, the release of Alt the code.
      {"Alt+keypad 1", Down(kVkEnd, 0x4F, 0, kLeftAlt), kNone},
      {"Alt released after 130", Up(Down(vk::kMenu, 0x38, u'\u00e9')), Char(130)},
      {"Alt released after 1", Up(Down(vk::kMenu, 0x38, u'\u263a')), Char(1)},
      {"Alt released after 3", Up(Down(vk::kMenu, 0x38, u'\u2665')), Char(3)},
      {"Alt released alone", Up(Down(vk::kMenu, 0x38, 0)), kNone},
      // AltGr types the layout's third character.
      {"AltGr+Q (@)", Down(kVkQ, 0x10, u'@', kRightAlt | kLeftCtrl), Char('@')},
      {"AltGr+E (the euro)", Down('E', 0x12, u'\u20ac', kRightAlt | kLeftCtrl), kBellRequestKey},
      // No key.
      {"a released", Up(Down(kVkA, 0x1E, u'a')), kNone},
      {"Shift alone", Down(vk::kShift, 0x2A, 0, kShift), kNone},
      {"Ctrl alone", Down(vk::kControl, 0x1D, 0, kLeftCtrl), kNone},
      {"Alt alone", Down(vk::kMenu, 0x38, 0, kLeftAlt), kNone},
      {"Caps Lock", Down(vk::kCapital, 0x3A, 0), kNone},
      {"the Windows key", Down(vk::kLeftWin, 0x5B, 0, kEnhanced), kNone},
      {"Pause", Down(vk::kPause, 0x45, 0), kNone},
      // Text put into the input as key events, and characters beyond U+FFFF.
      {"a pasted character", Down(kVkPacket, 0, u'x'), Char('x')},
      {"the first half of a pair", Down(kVkPacket, 0, u'\xd83d'), kNone},
      {"the second half of a pair", Down(kVkPacket, 0, u'\xde00'), kBellRequestKey},
  };
  // The cases are independent: each event is translated on its own, so their order has no meaning
  // and a new one can go in any group.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Key> key = TranslateKeyEvent(c.event);
    // Both sides must agree on whether there is a key before either is looked into. The assertion
    // ends the whole test on a mismatch, as reading the expected key below would be undefined if
    // it were empty.
    ASSERT_EQ(key.has_value(), c.key.has_value());
    if (key) {
      // The two halves are compared apart, so a failure shows whether the character or the scan is
      // wrong.
      EXPECT_EQ(key->character, c.key->character);
      EXPECT_EQ(key->scan, c.key->scan);
    }
  }
}

// The keys keep the PC's meanings in the key table, including those that a
// terminal cannot send.
TEST(ConsoleKeys, KeysKeepTheirMeaningInTheKeyTable) {
  // The expected command counts only where the kind is Command; in the Bell, FunctionKey and
  // Ignored rows NoAction merely fills the field. Ctrl+Enter is a Command whose action really is
  // NoAction, so there it is checked.
  const struct {
    const char* name = "";
    ConsoleKeyEvent event;
    KeyKind kind = KeyKind::Ignored;
    EditCommand command = EditCommand::NoAction;
  } cases[] = {
      {"Ctrl+C", Down(kVkC, 0x2E, u'\x03', kLeftCtrl), KeyKind::Command, EditCommand::UserBreak},
      {"Ctrl+Break", Down(vk::kCancel, 0x46, 0, kLeftCtrl | kEnhanced), KeyKind::Command,
       EditCommand::UserBreak},
      {"Esc from Wine", Down(kVkEscape, 0x01, 0), KeyKind::Command, EditCommand::ClearLine},
      {"keypad Enter", Down(kVkReturn, 0x1C, u'\r', kEnhanced), KeyKind::Command,
       EditCommand::AcceptLine},
      {"Ctrl+Enter", Down(kVkReturn, 0x1C, u'\n', kLeftCtrl), KeyKind::Command,
       EditCommand::NoAction},
      {"keypad Del", Down(kVkDelete, 0x53, 0), KeyKind::Command, EditCommand::DeleteUnder},
      {"Ctrl+keypad Left", Down(kVkLeft, 0x4B, 0, kLeftCtrl), KeyKind::Command,
       EditCommand::WordLeft},
      {"Ctrl+End", Down(kVkEnd, 0x4F, 0, kLeftCtrl | kEnhanced), KeyKind::Command,
       EditCommand::DeleteToEnd},
      {"Ctrl+2", Down(kVk2, 0x03, 0, kLeftCtrl), KeyKind::Bell, EditCommand::NoAction},
      {"Ctrl+PrtSc", Down(kVkSnapshot, 0x37, 0, kLeftCtrl | kEnhanced), KeyKind::Bell,
       EditCommand::NoAction},
      {"Alt+=", Down(kVkPlus, 0x0D, u'=', kLeftAlt), KeyKind::Bell, EditCommand::NoAction},
      {"Ctrl+F12", Down(kVkF12, 0x58, 0, kLeftCtrl), KeyKind::Bell, EditCommand::NoAction},
      {"F12", Down(kVkF12, 0x58, 0), KeyKind::FunctionKey, EditCommand::NoAction},
      {"Alt+Home", Down(kVkHome, 0x47, 0, kLeftAlt | kEnhanced), KeyKind::Ignored,
       EditCommand::NoAction},
      {"Alt+Esc", Down(kVkEscape, 0x01, 0, kLeftAlt), KeyKind::Ignored, EditCommand::NoAction},
      {"Alt+keypad 3 (the break code)", Up(Down(vk::kMenu, 0x38, u'\u2665')), KeyKind::Command,
       EditCommand::UserBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Key> key = TranslateKeyEvent(c.event);
    // Each event here must give a key, even those the table then ignores: Alt+Home is a key with
    // the meaning Ignored, not an event without a key. The assertion also guards the dereference
    // below.
    ASSERT_TRUE(key.has_value());
    // The second step sees only the key, not the event, so events that give the same key share one
    // meaning. Ctrl+C and the release of Alt after keypad 3 both become character 3, and so both
    // are the user break.
    const KeyMeaning meaning = TranslateKey(*key);
    EXPECT_EQ(meaning.kind, c.kind);
    if (c.kind == KeyKind::Command) {
      EXPECT_EQ(meaning.command, c.command);
    }
  }
}

// Every scan code with every modifier gives a key or nothing, never a
// character code 0 (which is not a character key) and never a key for a
// released key other than Alt.
TEST(ConsoleKeys, EveryScanCodeAndModifierGivesAKeyOrNothing) {
  // No modifier, each of Shift, Ctrl and Alt alone, AltGr as the console reports it (right Alt
  // with left Ctrl), and Num Lock, which must not be mistaken for a modifier that changes the key.
  const std::uint32_t states[] = {0, kShift, kLeftCtrl, kLeftAlt, kRightAlt | kLeftCtrl, kNumLock};
  // The sweep makes 256 x 2 x 6 x 3 = 9216 events, among them scan codes that belong to no key and
  // combinations that no keyboard sends.
  for (int scan_code = 0; scan_code < 256; ++scan_code) {
    for (const std::uint32_t enhanced : {0u, kEnhanced}) {
      for (const std::uint32_t state : states) {
        // No character, a printable one and a control code, as the translation may choose a
        // different path for each.
        for (const char16_t character : {u'\0', u'x', u'\x01'}) {
          // The virtual key is X throughout, so neither Ctrl+Break nor the release of Alt can
          // occur here. That is why the two checks below need no exceptions.
          ConsoleKeyEvent event =
              Down('X', static_cast<std::uint16_t>(scan_code), character, state | enhanced);
          const std::optional<Key> key = TranslateKeyEvent(event);
          // No key is a valid result and passes. Only a key with character 0 is checked, since its
          // scan is then all that identifies it.
          if (key && key->character == 0) {
            EXPECT_NE(key->scan, 0) << scan_code;  // only Ctrl+Break is 0, 0
          }
          // The same event is used again as a release, so a character or modifier left in it must
          // not bring out a key.
          event.key_down = false;
          EXPECT_FALSE(TranslateKeyEvent(event).has_value()) << scan_code;
        }
      }
    }
  }
}

}  // namespace
}  // namespace veldanor::platform::windows
