// Turns the bytes a terminal sends into the keys of the PC keyboard: control
// codes and characters (UTF-8, or the locale's character set, taken to code
// page 437), and the escape sequences of the cursor, editing and function
// keys as extended keys with their scan codes (console/devices.h). The
// terminal's answers to the start-up questions, which come in among the
// keys, are taken out and recorded (terminal_replies.h). Pure: the terminal
// key source feeds it bytes and tells it when the line went quiet; the tests
// feed it tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/devices.h"
#include "platform/terminal_replies.h"

namespace veldanor::platform {

// A character set other than UTF-8 for the typed bytes 0x80 and above
// (charset.h makes the locale's).
class InputCharset {
 public:
  virtual ~InputCharset() = default;
  static constexpr char32_t kNoCharacter = 0xFFFFFFFF;
  struct Character {
    std::size_t length = 0;   // bytes it takes; 0 when more are needed to tell
    char32_t code_point = 0;  // kNoCharacter: the bytes are no character of the set
  };
  // The character at the start of bytes (whose first byte is 0x80 or above).
  // final: no more bytes will come, so an incomplete character is settled.
  virtual Character Decode(std::string_view bytes, bool final) const = 0;
};

class KeyDecoder {
 public:
  struct Setup {
    const InputCharset* charset = nullptr;  // nullptr: UTF-8
    TerminalReplies* replies = nullptr;     // nullptr: nothing asked, nothing recorded
  };

  // erase: the terminal's erase character (termios VERASE), sent by the
  // Backspace key; it becomes code 8.
  explicit KeyDecoder(std::uint8_t erase = 127) : KeyDecoder(erase, Setup{}) {}
  KeyDecoder(std::uint8_t erase, Setup setup)
      : erase_(erase), charset_(setup.charset), replies_(setup.replies) {}

  // Adds bytes read from the terminal; complete keys are queued.
  void Feed(const std::uint8_t* bytes, std::size_t count);
  void Feed(std::string_view bytes) {
    Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // The terminal has been quiet for the escape timeout: an incomplete
  // sequence is settled (a lone ESC is the Esc key, a cut-off sequence is
  // dropped, a cut-off UTF-8 character asks for the bell).
  void Timeout();
  // What is held will get no more bytes: the process was stopped, and the
  // program that had the terminal meanwhile took the rest. Settled as on a
  // timeout, except that the beginning of an answer still expected (ESC
  // alone, or the start of the cursor style's answer) is dropped, not typed.
  void CutOff();

  // True while bytes are held that may still become part of a longer key.
  bool Incomplete() const { return !held_.empty(); }
  // True while an answer of the terminal to the start-up questions is still
  // to come (the position report comes last).
  bool AwaitingAnswers() const { return replies_ != nullptr && replies_->position_expected; }
  // When those questions were sent (steady clock, milliseconds).
  long long AnswersAskedMs() const { return replies_ != nullptr ? replies_->asked_ms : 0; }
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
  bool DecodeCursorStyleReply(bool final);
  bool DecodeSingleByte(std::uint8_t byte);
  bool DecodeUtf8(bool final);
  bool DecodeInCharset(bool final);
  void EmitCharacter(char32_t character);
  std::uint8_t At(std::size_t i) const { return static_cast<std::uint8_t>(held_[i]); }
  void Emit(Key key) { keys_.push_back(key); }
  void Drop(std::size_t count) { held_.erase(0, count); }

  std::uint8_t erase_;
  const InputCharset* charset_;
  TerminalReplies* replies_;
  std::string held_;       // bytes of a key not yet complete
  std::deque<Key> keys_;   // decoded keys, oldest first
  bool skipping_ = false;  // inside an overlong sequence, dropping to its final byte
};

// The escape timeout: a lone ESC is the Esc key after this much quiet.
inline constexpr int kEscapeTimeoutMs = 75;

}  // namespace veldanor::platform
