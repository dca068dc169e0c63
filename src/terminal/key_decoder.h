// Turns the bytes a terminal sends into the keys of the PC keyboard: control
// codes and characters (UTF-8, or the locale's character set, taken to code
// page 437), and the escape sequences of the cursor, editing and function
// keys as extended keys with their scan codes (console/keys.h). What is
// no key never becomes one: the terminal's answers to its questions, which
// come in among the keys, are taken out and recorded (terminal_replies.h);
// control strings and sequences that name no key are consumed and
// dropped. Pure: the terminal key source feeds it bytes and tells it when
// the line went quiet; the tests feed it tables.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "terminal/terminal_replies.h"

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
    // LF is Enter (line-oriented front ends send it for Enter); otherwise
    // it is Ctrl+J, code 10.
    bool line_feed_is_enter = false;
  };

  // erase: the terminal's erase character (termios VERASE), sent by the
  // Backspace key; it becomes code 8.
  explicit KeyDecoder(std::uint8_t erase = 127) : KeyDecoder(erase, Setup{}) {}
  KeyDecoder(std::uint8_t erase, Setup setup)
      : erase_(erase),
        charset_(setup.charset),
        replies_(setup.replies),
        line_feed_is_enter_(setup.line_feed_is_enter),
        c1_controls_(C1Controls(setup.charset)) {}

  // Adds bytes read from the terminal; complete keys are queued.
  void Feed(const std::uint8_t* bytes, std::size_t count);
  void Feed(std::string_view bytes) {
    Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // The terminal has been quiet for the escape timeout: an incomplete
  // sequence is settled (a lone ESC is the Esc key, an introducer alone is
  // Alt with its key, a cut-off sequence or control string is dropped, a
  // cut-off UTF-8 character asks for the bell). Bytes that may still
  // become an answer the terminal owes (HoldsAnswer) wait for the rest, but
  // only for it: the next byte that cannot continue such an answer
  // settles them first (after this quiet, an ESC before a typed key is the
  // Esc key, not Alt with that key) and is then decoded on its own.
  void Timeout();
  // The answers still expected are given up on (the terminal is silent, or
  // slower than anyone waits for): nothing is held for them any more. What
  // is held is settled as any key's bytes are, once the line has been
  // quiet for the escape timeout (at once if it already has been): a
  // sequence that is coming in whole stays one key.
  void ForgetAnswers();
  // The same, when no more bytes will come (the end of the input): what
  // was held is settled now.
  void GiveUpAnswers();
  // What is held will get no more bytes: the process was stopped, and the
  // program that had the terminal meanwhile took the rest. Settled as on a
  // timeout, except that the beginning of an answer still expected is
  // dropped, not typed.
  void CutOff();

  // True while bytes are held that may still become part of a longer key,
  // or a control string is being consumed.
  bool Incomplete() const { return !held_.empty() || string_.kind != StringKind::kNone; }
  // True while what is held may still become an answer that is expected:
  // a timeout leaves it alone.
  bool HoldsAnswer() const;
  // In a line-oriented front end, the last key was a CR whose LF or NUL
  // (the front end has sent one after every CR so far) has not come yet:
  // that byte still belongs to this line end.
  bool LineEndUnfinished() const {
    return line_feed_is_enter_ && follows_cr_ && line_end_pairs_ > 0 && lone_crs_ == 0;
  }
  // The rest of that line end is no longer awaited.
  void EndLineEnd() { follows_cr_ = false; }
  // True while an answer of the terminal is still to come.
  bool AwaitingAnswers() const { return replies_ != nullptr && replies_->AnswersExpected(); }
  // When the questions were sent (steady clock, milliseconds; 0: never).
  long long AnswersAskedMs() const { return replies_ != nullptr ? replies_->asked_ms : 0; }
  bool HasKey() const { return !keys_.empty(); }
  Key PopKey();
  // Forgets the queued keys and the start of a key held; keeps what may
  // still become an answer and the control string being consumed, whose
  // rest would otherwise be typed.
  void DropKeys();

 private:
  // The control strings: OSC (ESC ]), DCS (ESC P), and APC, PM and SOS
  // (ESC _, ESC ^, ESC X), consumed to their terminator and dropped.
  enum class StringKind : std::uint8_t { kNone, kOsc, kDcs, kOther };
  struct ControlString {
    StringKind kind = StringKind::kNone;
    bool escape = false;  // its last byte was ESC: the ST (ESC \) may follow
    // While the cursor style's answer is expected, how much of a DCS matches
    // its head ("1 $ r"): 0 to 3 bytes, then the body; -1 once it is some
    // other string.
    int answer = -1;
    char body[4] = {};           // the answer's body, "n SP q" with at most two digits
    std::size_t body_size = 0;   // bytes of it kept
    bool body_too_long = false;  // it had more: no style
    // UTF-8 continuation bytes still due for a character of the string: a
    // 0x9C among them is part of it, not the 8-bit ST.
    std::uint8_t utf8_left = 0;
  };

  // Decodes held_ from its start; false when more bytes are needed. One
  // function per kind of input, as catalogued in key_decoder.cpp.
  bool DecodeOne(bool final);
  bool SkipOverlongTail();
  bool DecodeEscape(bool final);
  bool DecodeEscapeEscape(bool final);
  bool DecodeAltKey(std::uint8_t byte);
  // A CSI or SS3 sequence whose ESC is held_[start], framed.
  struct Sequence {
    std::size_t start = 0;        // its ESC
    std::uint8_t introducer = 0;  // '[' or 'O'
    std::string_view parameters;  // in held_
    std::size_t parameters_end = 0;
    std::size_t last = 0;  // its final byte; held_.size() before it comes
  };
  Sequence FrameSequence(std::size_t start) const;
  bool DecodeSequence(std::size_t start, unsigned mods, bool final);
  bool DecodeLinuxFunctionKey(std::size_t letter_at, unsigned mods, bool final);
  std::optional<Key> DollarKey(const Sequence& sequence, unsigned mods) const;
  bool DecodeUnfinishedSequence(const Sequence& sequence, bool final);
  bool DecodeFinishedSequence(const Sequence& sequence, unsigned mods, bool final);
  bool DecodeAnswerSequence(std::size_t start, std::string_view parameters, std::uint8_t last);
  void BeginString(std::uint8_t introducer);
  bool DecodeInString();
  void NoteStringByte(std::uint8_t byte);
  void EndString(bool terminated);
  bool DecodeSingleByte(std::uint8_t byte);
  bool DecodeC1Control(std::uint8_t byte);
  bool IsC1(std::uint8_t byte) const {
    return byte >= 0x80 && byte <= 0x9F && ((c1_controls_ >> (byte - 0x80)) & 1U) != 0;
  }
  // The bytes 0x80-0x9F that can be no character of the set (every one in
  // UTF-8, where none begins a character): the C1 controls of a terminal
  // that sends its answers and keys in 8-bit form. Bit n stands for 0x80 + n.
  static std::uint32_t C1Controls(const InputCharset* charset);
  // Whether byte, after what is held, may still be part of an answer that
  // is expected.
  bool ContinuesAnswer(std::uint8_t byte) const;
  bool DecodeUtf8(bool final);
  bool DecodeInCharset(bool final);
  void EmitCharacter(char32_t character);
  // Settles everything held, answers or not.
  void Settle();
  std::uint8_t At(std::size_t i) const { return static_cast<std::uint8_t>(held_[i]); }
  void Emit(Key key) { keys_.push_back(key); }
  void Drop(std::size_t count) { held_.erase(0, count); }
  // Emits key for the first count bytes held.
  bool Take(Key key, std::size_t count) {
    Emit(key);
    Drop(count);
    return true;
  }

  std::uint8_t erase_;
  const InputCharset* charset_;
  TerminalReplies* replies_;
  bool line_feed_is_enter_;
  std::uint32_t c1_controls_;
  std::string held_;       // bytes of a key not yet complete
  std::deque<Key> keys_;   // decoded keys, oldest first
  bool skipping_ = false;  // inside an overlong sequence, dropping to its final byte
  ControlString string_;   // the control string being consumed, if any
  // What is held (as the start of an answer) has stood through the escape
  // timeout: the next byte came after a quiet spell.
  bool quiet_ = false;
  // Line-oriented front ends: the last byte was a CR (Enter), whose LF or
  // NUL, if it comes next, is part of the same line end; and how often a CR
  // came with such a byte, and without.
  bool follows_cr_ = false;
  unsigned line_end_pairs_ = 0;
  unsigned lone_crs_ = 0;
};

// The escape timeout: a lone ESC is the Esc key after this much quiet, and
// a sequence or control string that has not ended by then is dropped.
inline constexpr int kEscapeTimeoutMs = 75;

// The whole milliseconds a wait lasts until at_ms (both on one clock),
// rounded up so that the wait does not end before it; 0 once it has come.
inline int MillisecondsUntil(double at_ms, double now_ms) {
  const double left = at_ms - now_ms;
  return left > 0 ? static_cast<int>(std::ceil(left)) : 0;
}

// When a key source settles what the decoder holds (KeyDecoder::Timeout):
// the escape timeout after the last byte read, on the source's own clock of
// milliseconds. Before any byte it has long passed.
class EscapeDeadline {
 public:
  void Restart(double now_ms) { at_ms_ = now_ms + kEscapeTimeoutMs; }
  bool Passed(double now_ms) const { return now_ms >= at_ms_; }
  double AtMs() const { return at_ms_; }

 private:
  double at_ms_ = kEscapeTimeoutMs;  // as if a byte had come at 0
};

}  // namespace veldanor::platform
