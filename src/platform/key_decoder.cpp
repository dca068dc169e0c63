// Terminal bytes to PC keys. What terminals send, and what it becomes:
//
//   ESC [ A/B/C/D, ESC O A/B/C/D     Up, Down, Right, Left (xterm, VT220, screen/tmux)
//   ESC [ H/F, ESC O H/F             Home, End (xterm)
//   ESC [ 1~ 2~ 3~ 4~ 5~ 6~ 7~ 8~    Home, Ins, Del, End, PgUp, PgDn, Home, End (VT220, rxvt)
//   ESC [ 1;m A   ESC [ 3;m ~        the same keys with modifiers, m - 1 = Shift 1, Alt 2, Ctrl 4
//   ESC O P/Q/R/S, ESC [ 1;m P..S    F1-F4 (xterm), ESC [ [ A..E  F1-F5 (Linux console)
//   ESC [ 11~..15~ 17~..21~ 23~ 24~  F1-F12; 25~ 26~ 28~ 29~ 31~..34~ Shift+F3..F10 (rxvt)
//   ESC [ Z                          Shift+Tab
//   ESC [ a..d, ESC O a..d, ^ $ @    rxvt Shift / Ctrl forms
//   ESC O M, ESC O j..y, ESC O X     keypad Enter, * + , - . / 0-9 and = in application mode
//   ESC key                          Alt+key;  ESC alone (after the timeout) Esc
//   UTF-8 (or the locale's set)      the code page 437 code of the character
//                                    (U+2302 is 127), the bell where it has none
//
// The terminal's answers to the start-up questions are no keys:
//   ESC [ r ; c R                    a cursor position report, consumed
//                                    silently at any time; ESC [ 1 ; m R
//                                    (m 2-16) is Shift/Ctrl/Alt+F3 unless a
//                                    report is still expected
//   ESC P 1 $ r n SP q ESC \         the cursor style n, while expected
//                                    (otherwise ESC P is Alt+P)
//
// Everything else that starts with ESC [ or ESC O is consumed to its final
// byte and dropped, so that no part of it is typed as characters.
#include "platform/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"

namespace veldanor::platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A sequence longer than this is not a key; the rest of it is skipped.
constexpr std::size_t kLongestSequence = 64;

constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;

// The keys that escape sequences name, before modifiers.
enum class Named { None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, BackTab, F };

struct CursorScans {
  Named key;
  std::uint8_t plain, ctrl, alt;
};
constexpr CursorScans kCursorScans[] = {
    {Named::Up, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {Named::Down, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {Named::Left, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {Named::Right, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {Named::Home, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {Named::End, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {Named::PgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {Named::PgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {Named::Ins, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {Named::Del, scan::kDel, scan::kCtrlDel, scan::kAltDel},
};

// A named key with modifiers as a PC key. Alt wins over Ctrl, Ctrl over
// Shift; Shift leaves the cursor keys as they are, as on the PC.
Key NamedKey(Named key, int function, unsigned mods) {
  if (key == Named::BackTab) return Key{0, scan::kShiftTab};
  if (key == Named::F) {
    if (function < 1 || function > 12) return Key{};
    const int low = function <= 10 ? function - 1 : -1;
    const int high = function - 11;  // 0 or 1 for F11, F12
    std::uint8_t code;
    if (mods & kAlt) {
      code = low >= 0 ? scan::kAltF1 + low : scan::kAltF11 + high;
    } else if (mods & kCtrl) {
      code = low >= 0 ? scan::kCtrlF1 + low : scan::kCtrlF11 + high;
    } else if (mods & kShift) {
      code = low >= 0 ? scan::kShiftF1 + low : scan::kShiftF11 + high;
    } else {
      code = low >= 0 ? scan::kF1 + low : scan::kF11 + high;
    }
    return Key{0, code};
  }
  for (const CursorScans& entry : kCursorScans) {
    if (entry.key != key) continue;
    if (mods & kAlt) return Key{0, entry.alt};
    if (mods & kCtrl) return Key{0, entry.ctrl};
    return Key{0, entry.plain};
  }
  return Key{};
}

// Scan codes of the main keyboard's keys, for Alt+key (ESC then the key's
// character; shifted characters name the same key).
std::uint8_t AltScan(std::uint8_t c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t kRowStart[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = kRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(kRowStart[row] + at);
  }
  static constexpr std::string_view kDigitRow = "1234567890-=";
  static constexpr std::string_view kShiftedDigitRow = "!@#$%^&*()_+";
  std::size_t at = kDigitRow.find(static_cast<char>(c));
  if (at == std::string_view::npos) at = kShiftedDigitRow.find(static_cast<char>(c));
  if (at != std::string_view::npos) return static_cast<std::uint8_t>(scan::kAlt1 + at);
  struct Other {
    std::uint8_t plain, shifted, code;
  };
  static constexpr Other kOthers[] = {{'[', '{', 26},  {']', '}', 27}, {';', ':', 39},
                                      {'\'', '"', 40}, {'`', '~', 41}, {'\\', '|', 43},
                                      {',', '<', 51},  {'.', '>', 52}, {'/', '?', 53}};
  for (const Other& other : kOthers) {
    if (c == other.plain || c == other.shifted) return other.code;
  }
  return 0;
}

// The numbers of a parameter string "1;5" (empty fields are 0). False for
// private or malformed parameters.
bool ParseParameters(std::string_view text, int (&numbers)[4], int& count) {
  count = 0;
  if (text.empty()) return true;
  int value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      if (count == 3) return false;
      numbers[count++] = value;
      value = 0;
    } else {
      return false;
    }
  }
  numbers[count++] = value;
  return true;
}

unsigned ModifiersFrom(int number) {
  return number >= 2 ? static_cast<unsigned>(number - 1) : 0;
}

// The final letters that CSI and SS3 sequences share: the cursor keys,
// Home, End and F1-F4; lower-case a-d are the cursor keys with `lower_mods`
// added (rxvt sends them for Shift after CSI, for Ctrl after SS3).
std::optional<Key> CursorOrFunctionKey(char final_byte, unsigned mods, unsigned lower_mods) {
  switch (final_byte) {
    case 'A': return NamedKey(Named::Up, 0, mods);
    case 'B': return NamedKey(Named::Down, 0, mods);
    case 'C': return NamedKey(Named::Right, 0, mods);
    case 'D': return NamedKey(Named::Left, 0, mods);
    case 'H': return NamedKey(Named::Home, 0, mods);
    case 'F': return NamedKey(Named::End, 0, mods);
    case 'P': return NamedKey(Named::F, 1, mods);
    case 'Q': return NamedKey(Named::F, 2, mods);
    case 'R': return NamedKey(Named::F, 3, mods);
    case 'S': return NamedKey(Named::F, 4, mods);
    case 'a': return NamedKey(Named::Up, 0, mods | lower_mods);
    case 'b': return NamedKey(Named::Down, 0, mods | lower_mods);
    case 'c': return NamedKey(Named::Right, 0, mods | lower_mods);
    case 'd': return NamedKey(Named::Left, 0, mods | lower_mods);
    default: return std::nullopt;
  }
}

// A complete CSI sequence: parameters, final byte.
Key CsiKey(std::string_view parameters, char final_byte, unsigned mods) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count)) return Key{};
  if (count >= 2) mods |= ModifiersFrom(numbers[1]);
  if (const auto key = CursorOrFunctionKey(final_byte, mods, kShift)) return *key;
  switch (final_byte) {
    case 'Z': return NamedKey(Named::BackTab, 0, mods);
    case '~': break;
    case '$': mods |= kShift; break;
    case '^': mods |= kCtrl; break;
    case '@': mods |= kCtrl | kShift; break;
    default: return Key{};
  }
  if (count == 0) return Key{};
  switch (numbers[0]) {
    case 1:
    case 7: return NamedKey(Named::Home, 0, mods);
    case 2: return NamedKey(Named::Ins, 0, mods);
    case 3: return NamedKey(Named::Del, 0, mods);
    case 4:
    case 8: return NamedKey(Named::End, 0, mods);
    case 5: return NamedKey(Named::PgUp, 0, mods);
    case 6: return NamedKey(Named::PgDn, 0, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return NamedKey(Named::F, numbers[0] - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return NamedKey(Named::F, numbers[0] - 11, mods);
    case 23:
    case 24: return NamedKey(Named::F, numbers[0] - 12, mods);
    // The VT220 keys F13 to F20, which rxvt sends for Shift+F3 to Shift+F10.
    case 25:
    case 26: return NamedKey(Named::F, numbers[0] - 22, mods | kShift);
    case 28:
    case 29: return NamedKey(Named::F, numbers[0] - 23, mods | kShift);
    case 31:
    case 32:
    case 33:
    case 34: return NamedKey(Named::F, numbers[0] - 24, mods | kShift);
    default: return Key{};
  }
}

// A complete SS3 sequence (ESC O, optional modifier digits, final byte).
Key Ss3Key(std::string_view parameters, char final_byte, unsigned mods) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count)) return Key{};
  if (count >= 1) mods |= ModifiersFrom(numbers[count - 1]);
  if (const auto key = CursorOrFunctionKey(final_byte, mods, kCtrl)) return *key;
  switch (final_byte) {
    case 'M': return Key{13, 0};
    case 'X': return Key{'=', 0};
    default: break;
  }
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    return Key{static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(final_byte - 'j')]), 0};
  }
  return Key{};
}

// The parameters of a cursor position report ("row;column") that no key
// sends: xterm sends CSI 1 ; m R for F3 with the modifiers m - 1.
bool IsPositionReport(std::string_view parameters, bool expected) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count) || count != 2) return false;
  return expected || numbers[0] != 1 || numbers[1] < 2 || numbers[1] > 16;
}

bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

Key KeyDecoder::PopKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() {
  held_.clear();
  keys_.clear();
  skipping_ = false;
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
  held_.append(reinterpret_cast<const char*>(bytes), count);
  while (!held_.empty() && DecodeOne(false)) {
  }
}

void KeyDecoder::Timeout() {
  skipping_ = false;
  while (!held_.empty()) DecodeOne(true);
}

void KeyDecoder::CutOff() {
  const bool answer_expected =
      replies_ != nullptr && (replies_->style_expected || replies_->position_expected);
  if (answer_expected && !held_.empty() && At(0) == kEsc &&
      (held_.size() == 1 || (At(1) == 'P' && replies_->style_expected))) {
    if (held_.size() > 1) replies_->style_expected = false;  // its answer came, cut short
    held_.clear();
  }
  Timeout();
}

// Decodes one key (or one piece of garbage) from the start of held_.
// final: no more bytes will come for it, so whatever is held is settled now.
bool KeyDecoder::DecodeOne(bool final) {
  if (skipping_) return SkipOverlongTail();
  const std::uint8_t first = At(0);
  if (first == kEsc) return DecodeEscape(final);
  // The erase character may be any byte; it is Backspace whatever it is.
  if (first < 0x80 || first == erase_) return DecodeSingleByte(first);
  return charset_ != nullptr ? DecodeInCharset(final) : DecodeUtf8(final);
}

// The tail of an overlong sequence: drop parameter and intermediate bytes up
// to and including the final byte.
bool KeyDecoder::SkipOverlongTail() {
  const std::size_t size = held_.size();
  std::size_t i = 0;
  while (i < size && At(i) >= 0x20 && At(i) <= 0x3F) ++i;
  if (i == size) {
    held_.clear();
    return false;
  }
  skipping_ = false;
  Drop(At(i) >= 0x40 && At(i) <= 0x7E ? i + 1 : i);
  return true;
}

// ESC alone (the Esc key, once the line is quiet), ESC ESC (Alt+Esc, or Alt
// with a cursor or function key), ESC [ and ESC O (CSI and SS3 sequences),
// and ESC with a key (Alt+key).
bool KeyDecoder::DecodeEscape(bool final) {
  const std::size_t size = held_.size();
  if (size == 1) {
    if (!final) return false;
    Emit(Key{27, 0});
    Drop(1);
    return true;
  }
  // ESC ESC [ ... and ESC ESC O ...: Alt with a cursor or function key.
  std::size_t start = 0;
  unsigned mods = 0;
  if (At(1) == kEsc) {
    if (size == 2 && !final) return false;
    if (size >= 3 && (At(2) == '[' || At(2) == 'O')) {
      start = 1;
      mods = kAlt;
    } else {
      Emit(Key{0, scan::kAltEsc});
      Drop(2);
      return true;
    }
  }
  const std::uint8_t introducer = At(start + 1);
  if (introducer == '[' || introducer == 'O') return DecodeSequence(start, mods, final);
  if (introducer == 'P' && start == 0 && replies_ != nullptr && replies_->style_expected) {
    return DecodeCursorStyleReply(final);
  }
  if (introducer == erase_ || introducer == 127 || introducer == 8) {
    Emit(Key{0, scan::kAltBackspace});
    Drop(2);
    return true;
  }
  if (introducer == ' ') {
    Emit(Key{' ', 0});  // Alt+Space types a blank, as on the PC
    Drop(2);
    return true;
  }
  if (introducer > 0x20 && introducer < 0x7F) {
    const std::uint8_t code = AltScan(introducer);
    if (code != 0) Emit(Key{0, code});
    Drop(2);
    return true;
  }
  // ESC followed by a control or non-ASCII byte: the Esc key, then that
  // byte on its own.
  Emit(Key{27, 0});
  Drop(1);
  return true;
}

// A CSI (ESC [) or SS3 (ESC O) sequence whose ESC is held_[start]: the
// Linux console's ESC [ [ letter, rxvt's '$' ending, then parameter bytes,
// intermediate bytes and the final byte. A sequence that is no key is
// consumed whole and dropped.
bool KeyDecoder::DecodeSequence(std::size_t start, unsigned mods, bool final) {
  const std::size_t size = held_.size();
  const std::uint8_t introducer = At(start + 1);
  std::size_t i = start + 2;
  if (introducer == '[' && i < size && At(i) == '[') {
    // Linux console F1..F5: ESC [ [ A..E.
    if (i + 1 >= size) {
      if (!final) return false;
      Drop(size);
      return true;
    }
    const std::uint8_t letter = At(i + 1);
    if (letter >= 'A' && letter <= 'E') Emit(NamedKey(Named::F, letter - 'A' + 1, mods));
    Drop(i + 2);
    return true;
  }
  const std::size_t parameters_start = i;
  while (i < size && At(i) >= 0x30 && At(i) <= 0x3F) ++i;
  const std::size_t parameters_end = i;
  const std::string_view parameters =
      std::string_view(held_).substr(parameters_start, parameters_end - parameters_start);
  // rxvt ends some keys with '$' (Shift); it is a final byte there.
  if (introducer == '[' && i < size && At(i) == '$' && parameters_end > parameters_start) {
    Emit(CsiKey(parameters, '$', mods));
    Drop(i + 1);
    return true;
  }
  while (i < size && At(i) >= 0x20 && At(i) <= 0x2F) ++i;
  if (i == size) {
    if (final) {
      // ESC O alone is Alt+O; any other cut-off sequence is dropped.
      if (introducer == 'O' && size == start + 2) Emit(Key{0, AltScan('O')});
      Drop(size);
      return true;
    }
    if (size > kLongestSequence) {
      held_.clear();
      skipping_ = true;
      return true;
    }
    return false;
  }
  const std::uint8_t last = At(i);
  if (last < 0x40 || last > 0x7E) {
    // A control byte or a non-ASCII byte inside the sequence: the sequence
    // is broken; drop it and decode that byte afresh.
    Drop(i);
    return true;
  }
  const bool has_intermediates = i != parameters_end;
  if (introducer == '[' && !has_intermediates && last == 'R' &&
      IsPositionReport(parameters, replies_ != nullptr && replies_->position_expected)) {
    if (replies_ != nullptr) replies_->position_expected = replies_->style_expected = false;
    Drop(i + 1);
    return true;
  }
  if (!has_intermediates) {
    const Key key = introducer == '[' ? CsiKey(parameters, static_cast<char>(last), mods)
                                      : Ss3Key(parameters, static_cast<char>(last), mods);
    if (key != Key{}) Emit(key);
  }
  Drop(i + 1);
  return true;
}

// ESC P [01] $ r, a body and ST (ESC \): the terminal's answer to the
// question for its cursor style, whose body is "n SP q" for style n. Bytes
// that turn out not to be that answer are Alt+P and what follows it.
bool KeyDecoder::DecodeCursorStyleReply(bool final) {
  static constexpr std::string_view kFirstBytes[] = {"01", "$", "r"};
  const std::size_t size = held_.size();
  for (std::size_t k = 0; k < 3; ++k) {
    if (2 + k >= size) {
      if (!final) return false;
    } else if (kFirstBytes[k].find(static_cast<char>(At(2 + k))) != std::string_view::npos) {
      continue;
    }
    Emit(Key{0, AltScan('P')});
    Drop(2);
    return true;
  }
  std::size_t end = 5;
  while (end < size && At(end) != kEsc) ++end;
  if (end + 1 >= size) {
    if (!final && size <= kLongestSequence) return false;
    // Cut short or too long: an answer, but no style in it.
    replies_->style_expected = false;
    Drop(size);
    return true;
  }
  const std::string_view body = std::string_view(held_).substr(5, end - 5);
  if (body.size() >= 3 && body.ends_with(" q") && body.size() <= 4) {
    const std::string_view digits = body.substr(0, body.size() - 2);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      replies_->cursor_style = std::stoi(std::string(digits));
    }
  }
  replies_->style_expected = false;
  // ST is ESC \; an ESC with anything else ends the answer before it.
  Drop(At(end + 1) == '\\' ? end + 2 : end);
  return true;
}

// A byte below 0x80 other than ESC, or the erase character: Backspace (the
// erase character or Ctrl+H), NUL (Ctrl+2), a control code or an ASCII
// character.
bool KeyDecoder::DecodeSingleByte(std::uint8_t byte) {
  if (byte == erase_ || byte == 8) {
    Emit(Key{8, 0});
  } else if (byte == 127) {
    // Not the erase character here: no key.
  } else if (byte == 0) {  // Ctrl+Space / Ctrl+2 send NUL
    Emit(Key{0, scan::kCtrl2});
  } else {
    Emit(Key{byte, 0});
  }
  Drop(1);
  return true;
}

// UTF-8: the character's code page 437 code, or the bell.
bool KeyDecoder::DecodeUtf8(bool final) {
  const std::size_t size = held_.size();
  const std::uint8_t first = At(0);
  std::size_t length;
  char32_t character;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    character = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    character = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    character = first & 0x07;
  } else {
    Emit(kBellRequestKey);
    Drop(1);
    return true;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= size) {
      if (!final) return false;
      Emit(kBellRequestKey);
      Drop(size);
      return true;
    }
    if (!IsContinuation(At(i))) {
      Emit(kBellRequestKey);
      Drop(i);
      return true;
    }
    character = (character << 6) | (At(i) & 0x3F);
  }
  Drop(length);
  const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
  const bool invalid = character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF);
  EmitCharacter(overlong || invalid ? InputCharset::kNoCharacter : character);
  return true;
}

// A character of the locale's character set, as its charset decodes it.
bool KeyDecoder::DecodeInCharset(bool final) {
  const InputCharset::Character character = charset_->Decode(held_, final);
  if (character.length == 0) {
    if (!final) return false;
    EmitCharacter(InputCharset::kNoCharacter);
    Drop(held_.size());
    return true;
  }
  EmitCharacter(character.code_point);
  Drop(std::min(character.length, held_.size()));
  return true;
}

// A typed character beyond ASCII: its code, or the bell where code page 437
// has no glyph for it. The glyph of 127 (U+2302) types 127.
void KeyDecoder::EmitCharacter(char32_t character) {
  const std::optional<std::uint8_t> code =
      character == InputCharset::kNoCharacter ? std::nullopt : UnicodeToCp437(character);
  if (code && *code != 0) {
    Emit(Key{*code, 0});
  } else {
    Emit(kBellRequestKey);
  }
}

}  // namespace veldanor::platform
