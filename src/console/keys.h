// The keys of the PC keyboard as the console reads them: a character code,
// or an extended key with its scan code, and the names of the scan codes
// that key sources deliver. The key sources of every platform make them;
// the line editor's key table gives them their meaning.
#pragma once

#include <cstdint>

namespace veldanor {

// One key as the keyboard delivers it: a character code 1 to 255 (control
// codes included), or an extended key with character 0 and its PC keyboard
// scan code (Ctrl+Break is character 0, scan 0: kBreakKey). There is no
// empty Key: a key is always made from both codes, so "no key" cannot turn
// into the break key by default; where there may be no key, it is a
// std::optional<Key>.
struct Key {
  constexpr Key(std::uint8_t character_code, std::uint8_t scan_code)
      : character(character_code), scan(scan_code) {}
  std::uint8_t character;
  std::uint8_t scan;
  bool IsCharacter() const { return character != 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// PC keyboard scan codes of the extended keys that a key source delivers.
namespace scan {
inline constexpr std::uint8_t kAltEsc = 1, kCtrl2 = 3, kAltBackspace = 14, kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10: 59..68
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;  // ..F10: +9
inline constexpr std::uint8_t kCtrlPrtSc = 114, kCtrlLeft = 115, kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117, kCtrlPgDn = 118, kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt+1..Alt+9, Alt+0: 120..129
inline constexpr std::uint8_t kAltMinus = 130, kAltEquals = 131, kCtrlPgUp = 132;
inline constexpr std::uint8_t kF11 = 133, kF12 = 134, kShiftF11 = 135, kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137, kCtrlF12 = 138, kAltF11 = 139, kAltF12 = 140;
inline constexpr std::uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
inline constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162, kAltDel = 163;
// Not a PC key: a key source's request for the bell, for a character that
// the console cannot hold (no code page 437 code, or broken UTF-8). The key
// table treats it as a bell key.
inline constexpr std::uint8_t kBellRequest = 255;
}  // namespace scan

inline constexpr Key kBreakKey{0, 0};  // Ctrl+Break
inline constexpr Key kBellRequestKey{0, scan::kBellRequest};

}  // namespace veldanor
