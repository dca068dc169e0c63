// Terminal bytes to PC keys. What terminals send, and what it becomes:
//
//   ESC [ A/B/C/D, ESC O A/B/C/D     Up, Down, Right, Left (xterm, VT220, screen/tmux)
//   ESC [ H/F, ESC O H/F             Home, End (xterm)
//   ESC [ 1~ 2~ 3~ 4~ 5~ 6~ 7~ 8~    Home, Ins, Del, End, PgUp, PgDn, Home, End (VT220, rxvt)
//   ESC [ 1;m A   ESC [ 3;m ~        the same keys with modifiers, m - 1 = Shift 1, Alt 2, Ctrl 4
//   ESC O P/Q/R/S, ESC [ 1;m P..S    F1-F4 (xterm), ESC [ [ A..E  F1-F5 (Linux console)
//   ESC [ 11~..15~ 17~..21~ 23~ 24~  F1-F12; 25~ 26~ 28~ 29~ 31~..34~ Shift+F3..F10 (rxvt)
//   ESC [ Z                          Shift+Tab
//   ESC [ a..d, ESC O a..d, ^ @      rxvt Shift / Ctrl forms
//   ESC [ n $                        rxvt Shift forms (one number n that names a key)
//   ESC O M, ESC O j..y, ESC O X     keypad Enter, * + , - . / 0-9 and = in application mode
//   ESC key                          Alt+key;  ESC alone (after the timeout) Esc
//   UTF-8 (or the locale's set)      the code page 437 code of the character
//                                    (U+2302 is 127), the bell where it has none
//   LF                               Ctrl+J (10); Enter where the setup says so,
//                                    and there CR LF and CR NUL are one Enter
//   0x9B, 0x8F, 0x90, 0x9D, 0x98, 0x9E, 0x9F, 0x9C
//                                    CSI, SS3, DCS, OSC, SOS, PM, APC and ST in
//                                    8-bit form, read as ESC [, ESC O, ESC P,
//                                    ESC ], ESC X, ESC ^, ESC _ and ESC \ where
//                                    the byte can be no character of the set
//
// The terminal's answers to the questions it is asked are no keys:
//   ESC P 1 $ r n SP q ESC \         the cursor style n, while expected; any
//                                    other body (or ESC P 0 $ r ESC \) tells
//                                    no style
//   ESC [ r ; c R                    a cursor position report (another
//                                    program's, late), consumed silently at
//                                    any time; ESC [ 1 ; m R (m 2-16) is
//                                    Shift/Ctrl/Alt+F3
//   ESC [ ? p ; ... c                the device attributes: the last answer,
//                                    so none is expected any more
//   ESC ESC and one of these         the Esc key, then the answer (an Esc
//                                    typed just before a late answer)
// While an answer is expected, the bytes that may still become it (ESC,
// ESC [ 2 4 ;, ESC P 1 $ ...) are held past the escape timeout, until it
// comes, the key source gives up on the terminal, or a byte comes that can
// continue no answer: after the quiet, what was held is settled on its own
// (a lone ESC is the Esc key) and that byte is a key of its own.
//
// What is neither, and is consumed whole and dropped:
//   ESC [ ... final, ESC O ... final every other CSI and SS3 sequence, to
//                                    its final byte
//   ESC [ M b x y                    an X10 mouse report, with its three bytes
//   ESC ] ... BEL or ESC \           OSC, to its terminator
//   ESC P ... ESC \                  DCS (other than the expected answer)
//   ESC _ ..., ESC ^ ..., ESC X ...  APC, PM, SOS, each to ESC \ (ST)
// Inside a control string every byte is part of it (an ESC that does not
// begin ST too) except CAN and SUB, which end it as they do in a terminal.
// An introducer alone (ESC ], ESC P, ... then quiet) is Alt with its key; a
// string cut off by quiet is dropped.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/code_page_437.h"

namespace veldanor::platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A, kLf = 0x0A;
// A sequence longer than this is not a key; the rest of it is skipped.
constexpr std::size_t kLongestSequence = 64;
// The bytes that follow ESC [ M in an X10 mouse report: button, column, row.
constexpr std::size_t kMouseReportBytes = 3;

constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;

// The keys that escape sequences name, before modifiers: each is its row of
// kNamedScans.
// clang-format off
enum class Named : std::uint8_t {
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, BackTab,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// clang-format on

// The scan codes of a named key: alone, with Shift, with Ctrl, with Alt.
struct NamedScans {
  std::uint8_t plain, shift, ctrl, alt;
};

// F1..F10 have their codes in four runs of ten.
constexpr NamedScans FunctionScans(int number) {
  const auto in_run = [number](std::uint8_t first) {
    return static_cast<std::uint8_t>(first + number - 1);
  };
  return {in_run(scan::kF1), in_run(scan::kShiftF1), in_run(scan::kCtrlF1), in_run(scan::kAltF1)};
}

// In the order of Named. Shift leaves the cursor and editing keys as they
// are, as on the PC; Shift+Tab is the same whatever else is held.
constexpr NamedScans kNamedScans[] = {
    {scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {scan::kShiftTab, scan::kShiftTab, scan::kShiftTab, scan::kShiftTab},
    FunctionScans(1),
    FunctionScans(2),
    FunctionScans(3),
    FunctionScans(4),
    FunctionScans(5),
    FunctionScans(6),
    FunctionScans(7),
    FunctionScans(8),
    FunctionScans(9),
    FunctionScans(10),
    {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11},
    {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12},
};
static_assert(std::size(kNamedScans) == static_cast<std::size_t>(Named::F12) + 1);

// Function key `number` (1 to 12).
constexpr Named FunctionKey(int number) {
  return static_cast<Named>(static_cast<int>(Named::F1) + number - 1);
}

// A named key with modifiers as a PC key. Alt wins over Ctrl, Ctrl over
// Shift.
Key NamedKey(Named key, unsigned mods) {
  const NamedScans& scans = kNamedScans[static_cast<std::size_t>(key)];
  if (mods & kAlt) return Key{0, scans.alt};
  if (mods & kCtrl) return Key{0, scans.ctrl};
  if (mods & kShift) return Key{0, scans.shift};
  return Key{0, scans.plain};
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

// Alt with the key of character c, when it is a key of the main keyboard.
void EmitAlt(std::deque<Key>& keys, std::uint8_t c) {
  const std::uint8_t code = AltScan(c);
  if (code != 0) keys.push_back(Key{0, code});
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

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned ModifiersFrom(int number) {
  return number >= 2 ? static_cast<unsigned>(number - 1) : 0;
}

// The final bytes that CSI and SS3 sequences share: the cursor keys, Home,
// End and F1-F4; lower-case a-d are the cursor keys with the sequence's
// `lower_mods` added (rxvt sends them for Shift after CSI, for Ctrl after
// SS3).
struct FinalByteKey {
  char final_byte;
  Named key;
  bool lower;
};
constexpr FinalByteKey kFinalByteKeys[] = {
    {'A', Named::Up, false},   {'B', Named::Down, false}, {'C', Named::Right, false},
    {'D', Named::Left, false}, {'H', Named::Home, false}, {'F', Named::End, false},
    {'P', Named::F1, false},   {'Q', Named::F2, false},   {'R', Named::F3, false},
    {'S', Named::F4, false},   {'a', Named::Up, true},    {'b', Named::Down, true},
    {'c', Named::Right, true}, {'d', Named::Left, true},
};

// CSI number ~ (VT220, rxvt), and rxvt's endings $ ^ @ in its place, which
// add modifiers. The numbers 25 to 34 are the VT220 keys F13 to F20, which
// rxvt sends for Shift+F3 to Shift+F10.
struct NumberedKey {
  int number;
  Named key;
  unsigned mods;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, Named::Home, 0},      {2, Named::Ins, 0},      {3, Named::Del, 0},
    {4, Named::End, 0},       {5, Named::PgUp, 0},     {6, Named::PgDn, 0},
    {7, Named::Home, 0},      {8, Named::End, 0},      {11, Named::F1, 0},
    {12, Named::F2, 0},       {13, Named::F3, 0},      {14, Named::F4, 0},
    {15, Named::F5, 0},       {17, Named::F6, 0},      {18, Named::F7, 0},
    {19, Named::F8, 0},       {20, Named::F9, 0},      {21, Named::F10, 0},
    {23, Named::F11, 0},      {24, Named::F12, 0},     {25, Named::F3, kShift},
    {26, Named::F4, kShift},  {28, Named::F5, kShift}, {29, Named::F6, kShift},
    {31, Named::F7, kShift},  {32, Named::F8, kShift}, {33, Named::F9, kShift},
    {34, Named::F10, kShift},
};
struct NumberedEnding {
  char final_byte;
  unsigned mods;
};
constexpr NumberedEnding kNumberedEndings[] = {
    {'~', 0}, {'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift}};

// The entry of `table` for which `matches` holds, or nullptr.
template <typename Entry, std::size_t kSize, typename Matches>
const Entry* Find(const Entry (&table)[kSize], Matches matches) {
  const Entry* const found = std::find_if(std::begin(table), std::end(table), matches);
  return found != std::end(table) ? found : nullptr;
}

std::optional<Key> CursorOrFunctionKey(char final_byte, unsigned mods, unsigned lower_mods) {
  const FinalByteKey* const entry = Find(
      kFinalByteKeys, [final_byte](const FinalByteKey& e) { return e.final_byte == final_byte; });
  if (entry == nullptr) return std::nullopt;
  return NamedKey(entry->key, entry->lower ? mods | lower_mods : mods);
}

// A complete CSI sequence: parameters, final byte. std::nullopt when it
// names no key.
std::optional<Key> CsiKey(std::string_view parameters, char final_byte, unsigned mods) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count)) return std::nullopt;
  if (count >= 2) mods |= ModifiersFrom(numbers[1]);
  if (const auto key = CursorOrFunctionKey(final_byte, mods, kShift)) return key;
  if (final_byte == 'Z') return NamedKey(Named::BackTab, mods);
  const NumberedEnding* const ending =
      Find(kNumberedEndings,
           [final_byte](const NumberedEnding& e) { return e.final_byte == final_byte; });
  if (ending == nullptr || count == 0) return std::nullopt;
  const NumberedKey* const entry =
      Find(kNumberedKeys, [&numbers](const NumberedKey& e) { return e.number == numbers[0]; });
  if (entry == nullptr) return std::nullopt;
  return NamedKey(entry->key, mods | ending->mods | entry->mods);
}

// A complete SS3 sequence (ESC O, optional modifier digits, final byte).
std::optional<Key> Ss3Key(std::string_view parameters, char final_byte, unsigned mods) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count)) return std::nullopt;
  if (count >= 1) mods |= ModifiersFrom(numbers[count - 1]);
  if (const auto key = CursorOrFunctionKey(final_byte, mods, kCtrl)) return key;
  switch (final_byte) {
    case 'M': return Key{13, 0};
    case 'X': return Key{'=', 0};
    default: break;
  }
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    return Key{static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(final_byte - 'j')]), 0};
  }
  return std::nullopt;
}

// The parameters of a cursor position report ("row;column") that no key
// sends: xterm sends CSI 1 ; m R for F3 with the modifiers m - 1.
bool IsPositionReport(std::string_view parameters) {
  int numbers[4] = {0, 0, 0, 0};
  int count = 0;
  if (!ParseParameters(parameters, numbers, count) || count != 2) return false;
  return numbers[0] != 1 || numbers[1] < 2 || numbers[1] > 16;
}

// The parameters of the device attributes' answer: "?" and numbers.
bool IsAttributesAnswer(std::string_view parameters) {
  if (!parameters.starts_with('?')) return false;
  const std::string_view rest = parameters.substr(1);
  return std::all_of(rest.begin(), rest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The bytes that introduce a control string after ESC: DCS, OSC, APC, PM,
// SOS.
bool IsStringIntroducer(std::uint8_t byte) {
  return byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X';
}

// Whether `bytes` (held, not inside a control string) may still become one
// of the answers that `replies` expects.
bool IsAnswerPrefix(std::string_view bytes, const TerminalReplies& replies) {
  if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) != kEsc) return false;
  if (bytes.size() == 1) return true;
  const std::string_view rest = bytes.substr(2);
  if (bytes[1] == 'P') return replies.style_expected && rest.empty();
  if (bytes[1] != '[') return false;
  return replies.attributes_expected && (rest.empty() || IsAttributesAnswer(rest));
}

// Whether `bytes` (held) are a whole answer that `replies` expects: the
// device attributes.
bool IsWholeAnswer(std::string_view bytes, const TerminalReplies& replies) {
  if (bytes.size() < 3 || static_cast<std::uint8_t>(bytes[0]) != kEsc || bytes[1] != '[') {
    return false;
  }
  const std::string_view parameters = bytes.substr(2, bytes.size() - 3);
  return bytes.back() == 'c' && replies.attributes_expected && IsAttributesAnswer(parameters);
}

bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The UTF-8 continuation bytes that follow `lead`.
std::uint8_t ContinuationsAfter(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// The 8-bit controls read in their 7-bit form: the byte after ESC.
std::uint8_t SevenBitForm(std::uint8_t c1) {
  return static_cast<std::uint8_t>(c1 - 0x40);
}

// The 8-bit introducers of sequences and control strings (CSI, SS3, DCS,
// OSC, SOS, PM, APC); the string terminator ST is 0x9C.
constexpr std::uint8_t kC1Introducers[] = {0x9B, 0x8F, 0x90, 0x9D, 0x98, 0x9E, 0x9F};
constexpr std::uint8_t kC1StringTerminator = 0x9C;

}  // namespace

// ==== Keys out ====

Key KeyDecoder::PopKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::DropKeys() {
  keys_.clear();
  if (!HoldsAnswer() && string_.kind == StringKind::kNone) {
    held_.clear();
    skipping_ = false;
  }
}

// ==== Bytes in, and the quiet that settles them ====

std::uint32_t KeyDecoder::C1Controls(const InputCharset* charset) {
  if (charset == nullptr) return 0xFFFFFFFF;
  std::uint32_t controls = 0;
  for (unsigned byte = 0x80; byte <= 0x9F; ++byte) {
    const char c = static_cast<char>(byte);
    const InputCharset::Character character = charset->Decode(std::string_view(&c, 1), false);
    // A byte that may begin a character of several bytes is no control.
    if (character.length == 0) continue;
    const char32_t code = character.code_point;
    if (code == InputCharset::kNoCharacter || (code >= 0x80 && code <= 0x9F)) {
      controls |= 1U << (byte - 0x80);
    }
  }
  return controls;
}

bool KeyDecoder::ContinuesAnswer(std::uint8_t byte) const {
  if (!AwaitingAnswers()) return false;
  // Inside a control string that may be the style's answer, every byte is.
  if (string_.kind != StringKind::kNone) return HoldsAnswer();
  std::string bytes = held_;
  bytes += static_cast<char>(IsC1(byte) ? kEsc : byte);
  if (IsC1(byte)) bytes += static_cast<char>(SevenBitForm(byte));
  std::string_view candidate = bytes;
  // ESC ESC ...: an Esc typed just before the answer, held together with
  // its start before the quiet. A lone ESC and another after the quiet
  // are two Esc keys, or the Esc key and an answer's start.
  if (held_.size() >= 2 && At(0) == kEsc && At(1) == kEsc) candidate.remove_prefix(1);
  if (candidate.size() == 3 && candidate[1] == 'P') {
    return replies_->style_expected && (candidate[2] == '0' || candidate[2] == '1');
  }
  return IsAnswerPrefix(candidate, *replies_) || IsWholeAnswer(candidate, *replies_);
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  // The first of these bytes came after a quiet spell: what was held for an
  // answer that this byte cannot continue is settled on its own first.
  if (std::exchange(quiet_, false) && Incomplete() && !ContinuesAnswer(bytes[0])) Settle();
  held_.append(reinterpret_cast<const char*>(bytes), count);
  while (!held_.empty() && DecodeOne(false)) {
  }
}

bool KeyDecoder::HoldsAnswer() const {
  if (!AwaitingAnswers() || skipping_) return false;
  if (string_.kind != StringKind::kNone) {
    return string_.kind == StringKind::kDcs && string_.answer >= 0 && replies_->style_expected;
  }
  std::string_view bytes = held_;
  // ESC ESC ...: an Esc key typed just before the answer.
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == kEsc &&
      static_cast<std::uint8_t>(bytes[1]) == kEsc) {
    bytes.remove_prefix(1);
  }
  return IsAnswerPrefix(bytes, *replies_);
}

void KeyDecoder::Timeout() {
  if (HoldsAnswer()) {
    quiet_ = true;
  } else {
    Settle();
  }
}

void KeyDecoder::ForgetAnswers() {
  if (replies_ != nullptr) {
    replies_->style_expected = replies_->attributes_expected = false;
  }
  // Held through a quiet spell already: nothing is coming to complete it.
  if (std::exchange(quiet_, false)) Settle();
}

void KeyDecoder::GiveUpAnswers() {
  ForgetAnswers();
  Settle();
}

void KeyDecoder::CutOff() {
  if (HoldsAnswer()) {
    // Its rest went to the program that had the terminal.
    if (string_.kind != StringKind::kNone) replies_->style_expected = false;
    string_ = ControlString{};
    held_.clear();
  }
  Settle();
}

void KeyDecoder::Settle() {
  skipping_ = false;
  quiet_ = false;
  if (string_.kind != StringKind::kNone) EndString(false);
  while (!held_.empty()) DecodeOne(true);
}

// Decodes one key (or one piece of what is no key) from the start of held_.
// final: no more bytes will come for it, so whatever is held is settled now.
bool KeyDecoder::DecodeOne(bool final) {
  if (string_.kind != StringKind::kNone) return DecodeInString();
  if (skipping_) return SkipOverlongTail();
  const std::uint8_t first = At(0);
  // A line end of a line-oriented front end: CR LF and CR NUL are one.
  if (std::exchange(follows_cr_, false) && line_feed_is_enter_) {
    if (first == kLf || first == 0) {
      ++line_end_pairs_;
      Drop(1);
      return true;
    }
    ++lone_crs_;
  }
  if (first == kEsc) return DecodeEscape(final);
  // The erase character may be any byte; it is Backspace whatever it is.
  if (first < 0x80 || first == erase_) return DecodeSingleByte(first);
  if (IsC1(first) && DecodeC1Control(first)) return true;
  return charset_ != nullptr ? DecodeInCharset(final) : DecodeUtf8(final);
}

// An 8-bit introducer is read as its 7-bit form, ESC and a byte: held_
// holds that form in its place, decoded next. Other C1 controls are read as
// any other byte that is no character (false).
bool KeyDecoder::DecodeC1Control(std::uint8_t byte) {
  if (std::find(std::begin(kC1Introducers), std::end(kC1Introducers), byte) ==
      std::end(kC1Introducers)) {
    return false;
  }
  held_[0] = static_cast<char>(kEsc);
  held_.insert(held_.begin() + 1, static_cast<char>(SevenBitForm(byte)));
  return true;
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

// ==== ESC and what follows it ====

// ESC alone (the Esc key, once the line is quiet), ESC ESC (DecodeEscapeEscape),
// ESC [ and ESC O (CSI and SS3 sequences), the control strings, and ESC
// with a key (Alt+key).
bool KeyDecoder::DecodeEscape(bool final) {
  if (held_.size() == 1) {
    if (!final) return false;
    return Take(Key{27, 0}, 1);
  }
  const std::uint8_t introducer = At(1);
  if (introducer == kEsc) return DecodeEscapeEscape(final);
  if (introducer == '[' || introducer == 'O') return DecodeSequence(0, 0, final);
  if (IsStringIntroducer(introducer)) {
    if (held_.size() == 2) {
      if (!final) return false;
      EmitAlt(keys_, introducer);
      Drop(2);
      return true;
    }
    BeginString(introducer);
    Drop(2);
    return true;
  }
  return DecodeAltKey(introducer);
}

// ESC ESC: Alt+Esc, Alt with a cursor or function key, or Esc before an
// answer or a control string.
bool KeyDecoder::DecodeEscapeEscape(bool final) {
  const std::size_t size = held_.size();
  if (size == 2 && !final) return false;
  const std::uint8_t next = size >= 3 ? At(2) : 0;
  // ESC ESC [ ... and ESC ESC O ...: Alt with a cursor or function key (or
  // Esc and an answer, which DecodeSequence tells).
  if (next == '[' || next == 'O') return DecodeSequence(1, kAlt, final);
  if (IsStringIntroducer(next) && (size > 3 || !final)) {
    // ESC ESC P ...: Esc, then a control string, once a byte after the
    // introducer shows that it is one (alone, it is Alt+Esc and the key).
    if (size == 3) return false;
    return Take(Key{27, 0}, 1);
  }
  return Take(Key{0, scan::kAltEsc}, 2);
}

// ESC and a byte that begins no sequence: Alt with that key.
bool KeyDecoder::DecodeAltKey(std::uint8_t byte) {
  if (byte == erase_ || byte == 127 || byte == 8) return Take(Key{0, scan::kAltBackspace}, 2);
  if (byte == ' ') return Take(Key{' ', 0}, 2);  // Alt+Space types a blank, as on the PC
  if (byte > 0x20 && byte < 0x7F) {
    EmitAlt(keys_, byte);
    Drop(2);
    return true;
  }
  // ESC followed by a control or non-ASCII byte: the Esc key, then that
  // byte on its own.
  return Take(Key{27, 0}, 1);
}

// Where the parts of a CSI or SS3 sequence lie in held_: parameter bytes,
// intermediate bytes, then the final byte (which may not have come yet).
KeyDecoder::Sequence KeyDecoder::FrameSequence(std::size_t start) const {
  const std::size_t size = held_.size();
  Sequence sequence;
  sequence.start = start;
  sequence.introducer = At(start + 1);
  std::size_t i = start + 2;
  while (i < size && At(i) >= 0x30 && At(i) <= 0x3F) ++i;
  sequence.parameters = std::string_view(held_).substr(start + 2, i - (start + 2));
  sequence.parameters_end = i;
  while (i < size && At(i) >= 0x20 && At(i) <= 0x2F) ++i;
  sequence.last = i;
  return sequence;
}

// A CSI (ESC [) or SS3 (ESC O) sequence whose ESC is held_[start]: the
// Linux console's ESC [ [ letter, rxvt's '$' ending, then parameter bytes,
// intermediate bytes and the final byte. A sequence that is no key is
// consumed whole and dropped.
bool KeyDecoder::DecodeSequence(std::size_t start, unsigned mods, bool final) {
  if (At(start + 1) == '[' && start + 2 < held_.size() && At(start + 2) == '[') {
    return DecodeLinuxFunctionKey(start + 3, mods, final);
  }
  const Sequence sequence = FrameSequence(start);
  // rxvt ends some keys with '$' (Shift): one number that names a key. Any
  // other '$' is an intermediate byte (as in a mode report, CSI ? n ; m $ y).
  if (const std::optional<Key> key = DollarKey(sequence, mods)) {
    return Take(*key, sequence.parameters_end + 1);
  }
  if (sequence.last == held_.size()) return DecodeUnfinishedSequence(sequence, final);
  const std::uint8_t last = At(sequence.last);
  if (last < 0x40 || last > 0x7E) {
    // A control byte or a non-ASCII byte inside the sequence: the sequence
    // is broken; drop it and decode that byte afresh.
    Drop(sequence.last);
    return true;
  }
  return DecodeFinishedSequence(sequence, mods, final);
}

// Linux console F1..F5: ESC [ [ A..E, whose letter is held_[letter_at].
bool KeyDecoder::DecodeLinuxFunctionKey(std::size_t letter_at, unsigned mods, bool final) {
  if (letter_at >= held_.size()) {
    if (!final) return false;
    Drop(held_.size());
    return true;
  }
  const std::uint8_t letter = At(letter_at);
  if (letter >= 'A' && letter <= 'E') Emit(NamedKey(FunctionKey(letter - 'A' + 1), mods));
  Drop(letter_at + 1);
  return true;
}

// rxvt's Shift form CSI n $, when n names a key.
std::optional<Key> KeyDecoder::DollarKey(const Sequence& sequence, unsigned mods) const {
  const std::size_t at = sequence.parameters_end;
  if (sequence.introducer != '[' || at >= held_.size() || At(at) != '$' ||
      sequence.parameters.empty() || !AllDigits(sequence.parameters)) {
    return std::nullopt;
  }
  return CsiKey(sequence.parameters, '$', mods);
}

// A sequence whose final byte has not come: settled when final (ESC O alone
// is Alt+O; any other cut-off sequence is dropped), skipped once it is
// longer than any key's.
bool KeyDecoder::DecodeUnfinishedSequence(const Sequence& sequence, bool final) {
  const std::size_t size = held_.size();
  if (final) {
    if (sequence.introducer == 'O' && size == sequence.start + 2) EmitAlt(keys_, 'O');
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

// A sequence with its final byte: an answer of the terminal, an X10 mouse
// report, a key, or none of these (dropped).
bool KeyDecoder::DecodeFinishedSequence(const Sequence& sequence, unsigned mods, bool final) {
  const std::uint8_t last = At(sequence.last);
  const std::size_t end = sequence.last + 1;
  const bool has_intermediates = sequence.last != sequence.parameters_end;
  const bool csi = sequence.introducer == '[';
  if (csi && !has_intermediates &&
      DecodeAnswerSequence(sequence.start, sequence.parameters, last)) {
    Drop(end);
    return true;
  }
  if (csi && !has_intermediates && last == 'M' && sequence.parameters.empty()) {
    // An X10 mouse report: three raw bytes follow, whatever they are.
    if (held_.size() < end + kMouseReportBytes) {
      if (!final) return false;
      Drop(held_.size());
      return true;
    }
    Drop(end + kMouseReportBytes);
    return true;
  }
  if (!has_intermediates) {
    const std::optional<Key> key = csi ? CsiKey(sequence.parameters, static_cast<char>(last), mods)
                                       : Ss3Key(sequence.parameters, static_cast<char>(last), mods);
    if (key) Emit(*key);
  }
  Drop(end);
  return true;
}

// A complete CSI sequence that is an answer of a terminal: a cursor
// position report (dropped) or the device attributes (recorded where
// expected); false when it is no answer. After ESC ESC (start 1) the first
// ESC is the Esc key.
bool KeyDecoder::DecodeAnswerSequence(std::size_t start, std::string_view parameters,
                                      std::uint8_t last) {
  const bool position = last == 'R' && IsPositionReport(parameters);
  const bool attributes = last == 'c' && IsAttributesAnswer(parameters);
  if (!position && !attributes) return false;
  if (attributes && replies_ != nullptr) {
    replies_->attributes_expected = replies_->style_expected = false;
    replies_->attributes_answered = true;
  }
  if (start == 1) Emit(Key{27, 0});
  return true;
}

// ==== Control strings ====

void KeyDecoder::BeginString(std::uint8_t introducer) {
  string_ = ControlString{};
  string_.kind = introducer == ']'   ? StringKind::kOsc
                 : introducer == 'P' ? StringKind::kDcs
                                     : StringKind::kOther;
  if (string_.kind == StringKind::kDcs && replies_ != nullptr && replies_->style_expected) {
    string_.answer = 0;
  }
}

// Consumes the held bytes of the control string up to its terminator: ST
// (ESC \), or BEL for OSC; CAN and SUB end it too. False when it goes on.
bool KeyDecoder::DecodeInString() {
  const std::size_t size = held_.size();
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t byte = At(i++);
    if (string_.escape) {
      string_.escape = false;
      if (byte == '\\') {
        EndString(true);
        Drop(i);
        return true;
      }
      NoteStringByte(kEsc);  // an ESC that begins no ST is part of the string
    }
    const bool in_character = string_.utf8_left > 0 && IsContinuation(byte);
    if (charset_ == nullptr) {
      string_.utf8_left = in_character ? string_.utf8_left - 1 : ContinuationsAfter(byte);
    }
    if (byte == kEsc) {
      string_.escape = true;
    } else if ((byte == kC1StringTerminator && IsC1(byte) && !in_character) ||
               (byte == kBel && string_.kind == StringKind::kOsc)) {
      // The 8-bit ST, or BEL, which ends OSC as ST does.
      EndString(true);
      Drop(i);
      return true;
    } else if (byte == kCan || byte == kSub) {
      EndString(false);
      Drop(i);
      return true;
    } else {
      NoteStringByte(byte);
    }
  }
  held_.clear();
  return false;
}

// A byte of a DCS that may be the cursor style's answer: its head "[01] $ r",
// then the body.
void KeyDecoder::NoteStringByte(std::uint8_t byte) {
  static constexpr std::string_view kHead[] = {"01", "$", "r"};
  if (string_.answer < 0) return;
  if (string_.answer < 3) {
    const bool matches =
        kHead[string_.answer].find(static_cast<char>(byte)) != std::string_view::npos;
    string_.answer = matches ? string_.answer + 1 : -1;
    return;
  }
  if (string_.body_size < sizeof string_.body) {
    string_.body[string_.body_size++] = static_cast<char>(byte);
  } else {
    string_.body_too_long = true;
  }
}

// The end of a control string: ended by its terminator, or cut off (CAN,
// SUB, quiet). The cursor style's answer is recorded: its body "n SP q"
// with one or two digits is the style; any other body tells none.
void KeyDecoder::EndString(bool terminated) {
  if (string_.answer >= 3) {
    const std::string_view body(string_.body, string_.body_size);
    if (terminated && !string_.body_too_long && body.size() >= 3 && body.ends_with(" q") &&
        AllDigits(body.substr(0, body.size() - 2))) {
      int style = 0;
      for (char digit : body.substr(0, body.size() - 2)) style = style * 10 + (digit - '0');
      replies_->cursor_style = style;
    }
    replies_->style_expected = false;
  }
  string_ = ControlString{};
}

// ==== Single bytes and characters ====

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
  } else if (byte == kLf && line_feed_is_enter_) {
    Emit(Key{13, 0});
  } else if (byte == 13 && line_feed_is_enter_) {
    follows_cr_ = true;
    Emit(Key{13, 0});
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
