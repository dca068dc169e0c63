// Every key that an escape sequence names, with every modifier that the
// terminals send for it, against the PC's own scan codes written out here as
// numbers (not taken from the decoder's tables); and the escape deadline
// that the key sources keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace veldanor::platform {
namespace {

std::vector<Key> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  return keys;
}

std::vector<Key> Ext(std::uint8_t code) {
  return {Key{0, code}};
}

// A key as the PC codes it: alone, with Shift, with Ctrl, with Alt.
struct PcKey {
  const char* name;
  const char* plain;      // the sequence without modifiers
  const char* modified;   // "CSI n ;" before the modifier number (xterm's form)
  char final_byte;        // after it
  std::uint8_t codes[4];  // plain, Shift, Ctrl, Alt
};

// clang-format off
constexpr PcKey kPcKeys[] = {
    {"F1", "\x1bOP", "\x1b[1;", 'P', {59, 84, 94, 104}},
    {"F2", "\x1bOQ", "\x1b[1;", 'Q', {60, 85, 95, 105}},
    {"F3", "\x1bOR", "\x1b[1;", 'R', {61, 86, 96, 106}},
    {"F4", "\x1bOS", "\x1b[1;", 'S', {62, 87, 97, 107}},
    {"F5", "\x1b[15~", "\x1b[15;", '~', {63, 88, 98, 108}},
    {"F6", "\x1b[17~", "\x1b[17;", '~', {64, 89, 99, 109}},
    {"F7", "\x1b[18~", "\x1b[18;", '~', {65, 90, 100, 110}},
    {"F8", "\x1b[19~", "\x1b[19;", '~', {66, 91, 101, 111}},
    {"F9", "\x1b[20~", "\x1b[20;", '~', {67, 92, 102, 112}},
    {"F10", "\x1b[21~", "\x1b[21;", '~', {68, 93, 103, 113}},
    {"F11", "\x1b[23~", "\x1b[23;", '~', {133, 135, 137, 139}},
    {"F12", "\x1b[24~", "\x1b[24;", '~', {134, 136, 138, 140}},
    // Shift leaves the cursor and editing keys as they are.
    {"Up", "\x1b[A", "\x1b[1;", 'A', {72, 72, 141, 152}},
    {"Down", "\x1b[B", "\x1b[1;", 'B', {80, 80, 145, 160}},
    {"Right", "\x1b[C", "\x1b[1;", 'C', {77, 77, 116, 157}},
    {"Left", "\x1b[D", "\x1b[1;", 'D', {75, 75, 115, 155}},
    {"Home", "\x1b[H", "\x1b[1;", 'H', {71, 71, 119, 151}},
    {"End", "\x1b[F", "\x1b[1;", 'F', {79, 79, 117, 159}},
    {"Ins", "\x1b[2~", "\x1b[2;", '~', {82, 82, 146, 162}},
    {"Del", "\x1b[3~", "\x1b[3;", '~', {83, 83, 147, 163}},
    {"PgUp", "\x1b[5~", "\x1b[5;", '~', {73, 73, 132, 153}},
    {"PgDn", "\x1b[6~", "\x1b[6;", '~', {81, 81, 118, 161}},
};
// clang-format on

constexpr int kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3;

// xterm's modifier number m is 1 + Shift 1, Alt 2, Ctrl 4; the PC has one
// code for each key with Alt, else Ctrl, else Shift.
int PcColumn(int m) {
  const int bits = m - 1;
  if (bits & 2) return kAlt;
  if (bits & 4) return kCtrl;
  if (bits & 1) return kShift;
  return kPlain;
}

TEST(KeyDecoderKeysTest, EveryNamedKeyWithEveryModifierNumber) {
  for (const PcKey& key : kPcKeys) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(Decode(key.plain), Ext(key.codes[kPlain]));
    // ESC before the sequence is Alt, whatever else the sequence carries.
    EXPECT_EQ(Decode(std::string("\x1b") + key.plain), Ext(key.codes[kAlt]));
    for (int m = 2; m <= 8; ++m) {
      SCOPED_TRACE(m);
      const std::string sequence = key.modified + std::to_string(m) + key.final_byte;
      EXPECT_EQ(Decode(sequence), Ext(key.codes[PcColumn(m)]));
    }
  }
}

// rxvt ends the numbered keys with $ for Shift, ^ for Ctrl and @ for both
// (Ctrl wins); its numbers 25 to 34 are Shift+F3 to Shift+F10.
TEST(KeyDecoderKeysTest, RxvtEndingsOfEveryNumberedKey) {
  struct Numbered {
    int number;
    std::uint8_t codes[4];
    bool shifted;  // the number itself carries Shift
  };
  // clang-format off
  const Numbered numbered[] = {
      {1, {71, 71, 119, 151}, false}, {2, {82, 82, 146, 162}, false},
      {3, {83, 83, 147, 163}, false}, {4, {79, 79, 117, 159}, false},
      {5, {73, 73, 132, 153}, false}, {6, {81, 81, 118, 161}, false},
      {7, {71, 71, 119, 151}, false}, {8, {79, 79, 117, 159}, false},
      {11, {59, 84, 94, 104}, false}, {12, {60, 85, 95, 105}, false},
      {13, {61, 86, 96, 106}, false}, {14, {62, 87, 97, 107}, false},
      {15, {63, 88, 98, 108}, false}, {17, {64, 89, 99, 109}, false},
      {18, {65, 90, 100, 110}, false}, {19, {66, 91, 101, 111}, false},
      {20, {67, 92, 102, 112}, false}, {21, {68, 93, 103, 113}, false},
      {23, {133, 135, 137, 139}, false}, {24, {134, 136, 138, 140}, false},
      {25, {61, 86, 96, 106}, true}, {26, {62, 87, 97, 107}, true},
      {28, {63, 88, 98, 108}, true}, {29, {64, 89, 99, 109}, true},
      {31, {65, 90, 100, 110}, true}, {32, {66, 91, 101, 111}, true},
      {33, {67, 92, 102, 112}, true}, {34, {68, 93, 103, 113}, true},
  };
  // clang-format on
  for (const Numbered& key : numbered) {
    SCOPED_TRACE(key.number);
    const std::string head = "\x1b[" + std::to_string(key.number);
    EXPECT_EQ(Decode(head + "~"), Ext(key.codes[key.shifted ? kShift : kPlain]));
    EXPECT_EQ(Decode(head + "$"), Ext(key.codes[kShift]));
    EXPECT_EQ(Decode(head + "^"), Ext(key.codes[kCtrl]));
    EXPECT_EQ(Decode(head + "@"), Ext(key.codes[kCtrl]));
    EXPECT_EQ(Decode("\x1b" + head + "^"), Ext(key.codes[kAlt]));
  }
  // The numbers between and beyond name no key.
  for (const int number : {0, 9, 10, 16, 22, 27, 30, 35, 99}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Decode("\x1b[" + std::to_string(number) + "~"), std::vector<Key>{});
  }
}

// The key sources wait for the deadline, and settle once it has come: a
// wait that ended before it would find nothing to settle and wait again.
TEST(EscapeDeadlineTest, PassesAtTheEscapeTimeoutAndTheWaitEndsNoSooner) {
  EscapeDeadline deadline;
  EXPECT_TRUE(deadline.Passed(1000.0));  // no byte yet: nothing to wait for
  deadline.Restart(1000.0);
  EXPECT_FALSE(deadline.Passed(1000.0 + kEscapeTimeoutMs - 0.25));
  EXPECT_TRUE(deadline.Passed(1000.0 + kEscapeTimeoutMs));
  struct Case {
    double now_ms;
    int wait_ms;
  };
  const Case cases[] = {
      {1000.0, kEscapeTimeoutMs},
      {1000.5, kEscapeTimeoutMs},
      {1000.0 + kEscapeTimeoutMs - 0.25, 1},
      {1000.0 + kEscapeTimeoutMs, 0},
      {5000.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now_ms);
    EXPECT_EQ(MillisecondsUntil(deadline.AtMs(), c.now_ms), c.wait_ms);
    EXPECT_TRUE(deadline.Passed(c.now_ms + c.wait_ms));
  }
}

}  // namespace
}  // namespace veldanor::platform
