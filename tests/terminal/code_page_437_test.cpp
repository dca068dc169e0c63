// The glyph table as data: known glyphs, visibility, UTF-8 encoding and the
// inverse mapping used by the keyboard decoder.
#include "terminal/code_page_437.h"

#include <gtest/gtest.h>

#include <set>

namespace veldanor::platform {
namespace {

// Fixed pairs anchor Cp437ToUnicode, which then serves as the reference for checking Cp437ToUtf8
// and UnicodeToCp437 over the byte range.
TEST(CodePage437, KnownGlyphs) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  } const cases[] = {
      {0, 0x0020},   {1, 0x263A},   {7, 0x2022},   {8, 0x25D8},   {13, 0x266A},  {27, 0x2190},
      {31, 0x25BC},  {32, 0x0020},  {65, U'A'},    {126, U'~'},   {127, 0x2302}, {128, 0x00C7},
      {130, 0x00E9}, {176, 0x2591}, {196, 0x2500}, {219, 0x2588}, {225, 0x00DF}, {227, 0x03C0},
      {248, 0x00B0}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int{c.code};
}

TEST(CodePage437, EveryGlyphIsVisibleAndDistinctExceptTheBlanks) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shares U+0020 with code 32, so its insert would make 32 fail as
  // a duplicate.
  for (int code = 1; code < 256; ++code) {
    char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << code;  // no C0/C1 control
    EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph at " << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(CodePage437, Utf8MatchesTheGlyph) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    std::string_view s = Cp437ToUtf8(c);
    // Stops the test here, since s[0] below must not be read from an empty view.
    ASSERT_FALSE(s.empty());
    // Decode and compare.
    auto b0 = static_cast<unsigned char>(s[0]);
    char32_t decoded = 0;
    if (s.size() == 1) {
      decoded = b0;
    } else if (s.size() == 2) {
      // For code 130 the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
      decoded = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[1]) & 0x3Fu);
    } else {
      ASSERT_EQ(s.size(), 3u);
      // For code 219 the bytes E2 96 88 give 0x2000 | 0x580 | 0x08 = 0x2588.
      decoded = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(s[2]) & 0x3Fu);
    }
    EXPECT_EQ(decoded, Cp437ToUnicode(c)) << code;
    // The cast matters where char is signed: lead and continuation bytes would be negative and
    // fail the comparison.
    for (char byte : s) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << code;
  }
}

TEST(CodePage437, InverseMapping) {
  // Code 0 cannot round-trip: its glyph is the space, which maps back to 32.
  for (int code = 1; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(c)), c) << code;
  }
  EXPECT_EQ(UnicodeToCp437(U'é'), 130);
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  // Code 13 is thus reached from two code points, U+000D and its glyph U+266A; likewise 127 from
  // U+007F and U+2302.
  EXPECT_EQ(UnicodeToCp437(0x0D), 13);  // ASCII control codes are themselves
  EXPECT_EQ(UnicodeToCp437(0x7F), 127);
  EXPECT_EQ(UnicodeToCp437(0x00A0), 255);
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);  // euro sign: no glyph
  EXPECT_EQ(UnicodeToCp437(0x0100), std::nullopt);
}

}  // namespace
}  // namespace veldanor::platform
