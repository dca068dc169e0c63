// Turns the bytes a terminal sends into the keys of the PC keyboard: control
// codes and characters (UTF-8 taken to code page 437), and the escape
// sequences of the cursor, editing and function keys as extended keys with
// their scan codes (console/devices.h). Pure: the terminal key source feeds
// it bytes and tells it when the line went quiet; the tests feed it tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/devices.h"

namespace veldanor::platform {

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
  // Decodes held_ from its start; false when more bytes are needed. One
  // function per kind of input, as catalogued in key_decoder.cpp.
  bool DecodeOne(bool final);
  bool SkipOverlongTail();
  bool DecodeEscape(bool final);
  bool DecodeSequence(std::size_t start, unsigned mods, bool final);
  bool DecodeSingleByte(std::uint8_t byte);
  bool DecodeUtf8(bool final);
  std::uint8_t At(std::size_t i) const { return static_cast<std::uint8_t>(held_[i]); }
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
