// Turns the bytes a terminal sends into the keys of the PC keyboard: control
// codes and characters (UTF-8 taken to code page 437), and the escape
// sequences of the cursor, editing and function keys as extended keys with
// their scan codes. Pure: the terminal key source feeds it bytes and tells it
// when the line went quiet; the tests feed it tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/interfaces.h"

namespace veldanor::platform {

// PC keyboard scan codes of the extended keys the decoder produces.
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
// Not a PC key: the decoder's request for the bell, for a character that the
// console cannot hold (no code page 437 code, or broken UTF-8). The key table
// treats it as a bell key.
inline constexpr std::uint8_t kBellRequest = 255;
}  // namespace scan

inline constexpr Key kBreakKey{0, 0};  // Ctrl+Break
inline constexpr Key kBellRequestKey{0, scan::kBellRequest};

class KeyDecoder {
 public:
  // erase: the terminal's erase character (termios VERASE), sent by the
  // Backspace key; it becomes code 8.
  explicit KeyDecoder(std::uint8_t erase = 127) : erase_(erase) {}

  // Adds bytes read from the terminal; complete keys are queued.
  void Feed(const std::uint8_t* bytes, std::size_t count);
  void Feed(std::string_view bytes) {
    Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // The terminal has been quiet for the escape timeout: an incomplete
  // sequence is settled (a lone ESC is the Esc key, a cut-off sequence is
  // dropped, a cut-off UTF-8 character asks for the bell).
  void Timeout();

  // True while bytes are held that may still become part of a longer key.
  bool Incomplete() const { return !held_.empty(); }
  bool HasKey() const { return !keys_.empty(); }
  Key PopKey();
  // Forgets queued keys and held bytes.
  void Reset();

 private:
  // Decodes held_ from its start; false when more bytes are needed.
  bool DecodeOne(bool final);
  void Emit(Key key) { keys_.push_back(key); }
  void Drop(std::size_t count) { held_.erase(0, count); }

  std::uint8_t erase_;
  std::string held_;       // bytes of a key not yet complete
  std::deque<Key> keys_;   // decoded keys, oldest first
  bool skipping_ = false;  // inside an overlong sequence, dropping to its final byte
};

// The escape timeout: a lone ESC is the Esc key after this much quiet.
inline constexpr int kEscapeTimeoutMs = 75;

}  // namespace veldanor::platform
