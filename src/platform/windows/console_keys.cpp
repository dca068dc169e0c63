// The PC keyboard's table by scan code: for each key what it gives alone (or
// with Shift), with Ctrl and with Alt. Characters that the keyboard layout
// decides (letters, digits, punctuation) are taken from the event; the rest
// is fixed by the PC: control codes, and extended keys with their scan
// codes (console/keys.h names them). The separate cursor and editing
// keys of the 101-key keyboard (the enhanced flag) give what their keypad
// twins give with Num Lock off, and with Alt the codes of their own.
#include "platform/windows/console_keys.h"

#include <array>

#include "terminal/code_page_437.h"

namespace veldanor::platform::windows {
namespace {

// Every Key the translation makes is made here.
Key CharacterKey(std::uint8_t code) {
  return Key{code, 0};
}
Key ExtendedKey(std::uint8_t scan) {
  return Key{0, scan};
}

// What a key gives in one column of the table.
enum class Give : std::uint8_t {
  Nothing,
  Typed,     // the character the layout made (from the event)
  Code,      // the fixed character code `value`
  Control,   // the event's control character (1-31), else the fixed code `value`
  Extended,  // the extended key with scan code `value`
  Keypad,    // keypad 0-9 and '.': the typed digit, else the cursor key `value`
};

struct Action {
  Give give = Give::Nothing;
  std::uint8_t value = 0;
};

struct Row {
  Action plain;  // alone, or with Shift where the Shift column is not given
  Action shift;
  Action ctrl;
  Action alt;
};

constexpr Action Typed() {
  return {Give::Typed, 0};
}
constexpr Action Code(std::uint8_t code) {
  return {Give::Code, code};
}
constexpr Action Control(std::uint8_t code) {
  return {Give::Control, code};
}
constexpr Action Ext(std::uint8_t scan) {
  return {Give::Extended, scan};
}
constexpr Action Keypad(std::uint8_t scan) {
  return {Give::Keypad, scan};
}
constexpr Action kNothing{};

// A key of the typing area: the layout's character, alone and with Shift.
constexpr Row TypingKey(Action ctrl, Action alt) {
  return {Typed(), Typed(), ctrl, alt};
}
// A letter: Ctrl gives its control code, Alt the extended key of its scan code.
constexpr Row Letter(std::uint8_t scan, char letter) {
  return TypingKey(Control(static_cast<std::uint8_t>(letter - 'A' + 1)), Ext(scan));
}
// A function key: its four extended keys.
constexpr Row FunctionKey(std::uint8_t plain, std::uint8_t shift, std::uint8_t ctrl,
                          std::uint8_t alt) {
  return {Ext(plain), Ext(shift), Ext(ctrl), Ext(alt)};
}
// A keypad key of the cursor block: a digit with Num Lock (the event says),
// the cursor key without; Ctrl gives its own code; with Alt it types a digit
// of an Alt+keypad code, which the console hands over when Alt is released.
constexpr Row KeypadKey(std::uint8_t scan, std::uint8_t ctrl) {
  return {Keypad(scan), Keypad(scan), Ext(ctrl), kNothing};
}

constexpr int kRows = 0x59;  // scan codes 0x00..0x58

constexpr std::array<Row, kRows> MainTable() {
  std::array<Row, kRows> table{};
  table[0x01] = {Code(27), Code(27), Code(27), Ext(scan::kAltEsc)};
  // The digit row: Alt gives Alt+1..Alt+0, Alt+- and Alt+= (120..131).
  for (std::uint8_t key = 0x02; key <= 0x0D; ++key) {
    table[key] = TypingKey(kNothing, Ext(static_cast<std::uint8_t>(scan::kAlt1 + key - 0x02)));
  }
  table[0x03].ctrl = Ext(scan::kCtrl2);  // Ctrl+2: character 0, an extended key
  table[0x07].ctrl = Control(30);        // Ctrl+6
  table[0x0C].ctrl = Control(31);        // Ctrl+-
  table[0x0E] = {Code(8), Code(8), Code(127), Ext(scan::kAltBackspace)};
  table[0x0F] = {Code(9), Ext(scan::kShiftTab), Ext(148), Ext(165)};  // Ctrl+Tab, Alt+Tab
  constexpr const char* kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr std::uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; kLetterRows[row][i] != '\0'; ++i) {
      const auto key = static_cast<std::uint8_t>(kLetterRowStart[row] + i);
      table[key] = Letter(key, kLetterRows[row][i]);
    }
  }
  table[0x1A] = TypingKey(Control(27), Ext(0x1A));  // [
  table[0x1B] = TypingKey(Control(29), Ext(0x1B));  // ]
  table[0x1C] = {Code(13), Code(13), Code(10), Ext(0x1C)};
  table[0x27] = TypingKey(kNothing, Ext(0x27));     // ;
  table[0x28] = TypingKey(kNothing, Ext(0x28));     // '
  table[0x29] = TypingKey(kNothing, Ext(0x29));     // `
  table[0x2B] = TypingKey(Control(28), Ext(0x2B));  // backslash
  table[0x33] = TypingKey(kNothing, Ext(0x33));     // ,
  table[0x34] = TypingKey(kNothing, Ext(0x34));     // .
  table[0x35] = TypingKey(kNothing, Ext(0x35));     // /
  table[0x37] = TypingKey(Ext(150), Ext(0x37));     // keypad *
  table[0x39] = {Code(' '), Code(' '), Code(' '), Code(' ')};
  for (std::uint8_t i = 0; i < 10; ++i) {  // F1..F10
    table[0x3B + i] = FunctionKey(
        static_cast<std::uint8_t>(scan::kF1 + i), static_cast<std::uint8_t>(scan::kShiftF1 + i),
        static_cast<std::uint8_t>(scan::kCtrlF1 + i), static_cast<std::uint8_t>(scan::kAltF1 + i));
  }
  table[0x47] = KeypadKey(scan::kHome, scan::kCtrlHome);
  table[0x48] = KeypadKey(scan::kUp, scan::kCtrlUp);
  table[0x49] = KeypadKey(scan::kPgUp, scan::kCtrlPgUp);
  table[0x4A] = TypingKey(Ext(142), Ext(0x4A));  // keypad -
  table[0x4B] = KeypadKey(scan::kLeft, scan::kCtrlLeft);
  table[0x4C] = KeypadKey(0, 143);  // keypad 5: nothing without Num Lock
  table[0x4D] = KeypadKey(scan::kRight, scan::kCtrlRight);
  table[0x4E] = TypingKey(Ext(144), Ext(0x4E));  // keypad +
  table[0x4F] = KeypadKey(scan::kEnd, scan::kCtrlEnd);
  table[0x50] = KeypadKey(scan::kDown, scan::kCtrlDown);
  table[0x51] = KeypadKey(scan::kPgDn, scan::kCtrlPgDn);
  table[0x52] = KeypadKey(scan::kIns, scan::kCtrlIns);
  table[0x53] = KeypadKey(scan::kDel, scan::kCtrlDel);
  table[0x56] = TypingKey(kNothing, kNothing);  // the extra key of 102-key keyboards
  table[0x57] = FunctionKey(scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11);
  table[0x58] = FunctionKey(scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12);
  return table;
}

// The keys with the enhanced flag (E0-prefixed on the PC): the separate
// cursor and editing keys, keypad Enter and /, Print Screen. Alt with a
// cursor or editing key gives its scan code + 80 (Alt+Home 151 .. Alt+Del 163).
constexpr std::array<Row, kRows> EnhancedTable() {
  std::array<Row, kRows> table{};
  table[0x1C] = {Code(13), Code(13), Code(10), Ext(166)};  // keypad Enter
  table[0x35] = TypingKey(Ext(149), Ext(164));             // keypad /
  table[0x37] = {kNothing, kNothing, Ext(scan::kCtrlPrtSc), kNothing};
  constexpr struct {
    std::uint8_t key, ctrl;
  } kEditing[] = {
      {scan::kHome, scan::kCtrlHome},   {scan::kUp, scan::kCtrlUp},
      {scan::kPgUp, scan::kCtrlPgUp},   {scan::kLeft, scan::kCtrlLeft},
      {scan::kRight, scan::kCtrlRight}, {scan::kEnd, scan::kCtrlEnd},
      {scan::kDown, scan::kCtrlDown},   {scan::kPgDn, scan::kCtrlPgDn},
      {scan::kIns, scan::kCtrlIns},     {scan::kDel, scan::kCtrlDel},
  };
  for (const auto& key : kEditing) {
    table[key.key] =
        FunctionKey(key.key, key.key, key.ctrl, static_cast<std::uint8_t>(key.key + 80));
  }
  return table;
}

constexpr std::array<Row, kRows> kMainTable = MainTable();
constexpr std::array<Row, kRows> kEnhancedTable = EnhancedTable();

// Whether a table row gives anything at all (a scan code the PC has).
constexpr bool Known(const Row& row) {
  return row.plain.give != Give::Nothing || row.shift.give != Give::Nothing ||
         row.ctrl.give != Give::Nothing || row.alt.give != Give::Nothing;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The character the layout typed, in code page 437. The first half of a
// character beyond U+FFFF gives nothing, its second half the bell request,
// so such a character rings once, as a character that the console cannot
// hold does.
std::optional<Key> TypedCharacter(char16_t character) {
  if (character == 0 || IsHighSurrogate(character)) return std::nullopt;
  if (IsLowSurrogate(character)) return kBellRequestKey;
  const std::optional<std::uint8_t> code = UnicodeToCp437(character);
  if (!code || *code == 0) return kBellRequestKey;
  return CharacterKey(*code);
}

std::optional<Key> Apply(Action action, const ConsoleKeyEvent& event) {
  switch (action.give) {
    case Give::Nothing: return std::nullopt;
    case Give::Typed: return TypedCharacter(event.character);
    case Give::Code: return CharacterKey(action.value);
    case Give::Control:
      if (event.character >= 1 && event.character <= 31) {
        return CharacterKey(static_cast<std::uint8_t>(event.character));
      }
      return CharacterKey(action.value);
    case Give::Extended: return ExtendedKey(action.value);
    case Give::Keypad:
      if (event.character != 0) return TypedCharacter(event.character);
      if (action.value == 0) return std::nullopt;
      return ExtendedKey(action.value);
  }
  return std::nullopt;
}

bool IsModifierOrLock(std::uint16_t key) {
  using namespace virtual_key;
  return key == kShift || key == kControl || key == kMenu || key == kCapital || key == kNumLock ||
         key == kScroll || key == kPause || key == kLeftWin || key == kRightWin || key == kApps ||
         (key >= kLeftShift && key <= kRightMenu);
}

}  // namespace

std::optional<Key> TranslateKeyEvent(const ConsoleKeyEvent& event) {
  if (!event.key_down) {
    // The end of an Alt+keypad code: the console gives its character with
    // the release of Alt.
    if (event.virtual_key == virtual_key::kMenu && event.character != 0) {
      return TypedCharacter(event.character);
    }
    return std::nullopt;
  }
  if (event.virtual_key == virtual_key::kCancel) return kBreakKey;
  if (IsModifierOrLock(event.virtual_key)) return std::nullopt;

  const std::uint32_t state = event.control_state;
  const bool alt = (state & control::kAlt) != 0;
  const bool ctrl = (state & control::kCtrl) != 0;
  // AltGr (Ctrl and Alt together) types the layout's third character.
  if (alt && ctrl && event.character >= 32 && event.character != 127) {
    return TypedCharacter(event.character);
  }
  const bool enhanced = (state & control::kEnhanced) != 0;
  if (event.scan >= kRows || !Known((enhanced ? kEnhancedTable : kMainTable)[event.scan])) {
    // A key the PC keyboard does not have (or text put into the input as
    // key events): its character, if it typed one.
    return TypedCharacter(event.character);
  }
  const Row& row = (enhanced ? kEnhancedTable : kMainTable)[event.scan];
  if (alt) return Apply(row.alt, event);
  if (ctrl) return Apply(row.ctrl, event);
  if ((state & control::kShift) != 0) return Apply(row.shift, event);
  return Apply(row.plain, event);
}

}  // namespace veldanor::platform::windows
