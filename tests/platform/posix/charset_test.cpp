// The terminal's character set: the glyph of every code in sets of one and of
// several bytes, the fallbacks, the safety of the bytes sent, and the typed
// bytes read back.
#include "platform/posix/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace veldanor::platform {
namespace {

// No byte of a glyph is a control character to a terminal: none below 32,
// no DEL, none of the C1 controls 0x80-0x9F of 8-bit terminals.
void ExpectSafeSingleBytes(const TerminalCharset& charset) {
  for (int code = 0; code < 256; ++code) {
    const std::string& glyph = charset.glyphs[static_cast<std::size_t>(code)];
    ASSERT_EQ(glyph.size(), 1u) << charset.codeset << " code " << code;
    const auto byte = static_cast<std::uint8_t>(glyph[0]);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && !(byte >= 0x80 && byte < 0xA0))
        << charset.codeset << " code " << code << " byte " << int{byte};
  }
}

TEST(Charset, Utf8AndTheCLocaleAreUtf8) {
  for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", ""}) {
    const TerminalCharset charset = CharsetForCodeset(name);
    EXPECT_TRUE(charset.utf8) << name;
    EXPECT_EQ(charset.input, nullptr) << name;
  }
}

// In Latin-1 every byte from A0 on is the code point of that number: the
// glyphs there are written as themselves, every other one as its fallback.
TEST(Charset, Latin1GlyphsAgainstTheCodePoints) {
  const TerminalCharset charset = CharsetForCodeset("ISO-8859-1");
  ASSERT_FALSE(charset.utf8);
  ExpectSafeSingleBytes(charset);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t glyph = Cp437ToUnicode(c);
    const std::string want = glyph < 0x80 ? std::string(1, static_cast<char>(glyph))
                             : glyph >= 0xA0 && glyph <= 0xFF
                                 ? std::string(1, static_cast<char>(glyph))
                                 : std::string(1, Cp437AsciiFallback(c));
    EXPECT_EQ(charset.glyphs[c], want) << code;
  }
  EXPECT_EQ(charset.glyphs[130], "\xe9");  // é
  EXPECT_EQ(charset.glyphs[196], "-");     // box drawing ─
  EXPECT_EQ(charset.glyphs[1], "o");       // ☺
  // Typed bytes: A0 on are the code points; the C1 range is no character of
  // code page 437.
  ASSERT_NE(charset.input, nullptr);
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const std::string typed(1, static_cast<char>(byte));
    const InputCharset::Character character = charset.input->Decode(typed, false);
    EXPECT_EQ(character.length, 1u);
    EXPECT_EQ(character.code_point, static_cast<char32_t>(byte)) << byte;
  }
}

TEST(Charset, OtherSetsOfOneByte) {
  const struct {
    const char* codeset;
    int code;
    const char* glyph;
  } cases[] = {
      {"ISO-8859-15", 130, "\xe9"},  // é
      {"ISO-8859-15", 171, "?"},     // ½ is œ's place in Latin-9
      {"CP1252", 159, "f"},          // ƒ would be 0x83, a C1 control on 8-bit terminals
      {"CP1252", 130, "\xe9"},      {"KOI8-R", 196, "-"},  // ─ would be 0x80
      {"KOI8-R", 205, "\xa0"},                             // ═
      {"KOI8-R", 224, "a"},                                // α has no place
  };
  for (const auto& c : cases) {
    const TerminalCharset charset = CharsetForCodeset(c.codeset);
    ASSERT_FALSE(charset.utf8) << c.codeset;
    ExpectSafeSingleBytes(charset);
    EXPECT_EQ(charset.glyphs[static_cast<std::size_t>(c.code)], c.glyph)
        << c.codeset << " " << c.code;
  }
  // KOI8-R typed: 0xC1 is Cyrillic а, no glyph of the code page; 0xA0 is ═.
  const TerminalCharset koi8 = CharsetForCodeset("KOI8-R");
  EXPECT_EQ(koi8.input->Decode("\xa0", false).code_point, U'\x2550');
  EXPECT_EQ(koi8.input->Decode("\xc1", false).code_point, U'\x0430');
}

// A set of several bytes per character: only its single bytes (ASCII) are
// drawn as such, and typed characters are read whole, however they arrive.
TEST(Charset, SetOfSeveralBytes) {
  const TerminalCharset charset = CharsetForCodeset("EUC-JP");
  ASSERT_FALSE(charset.utf8);
  ExpectSafeSingleBytes(charset);
  EXPECT_EQ(charset.glyphs[224], "a");  // α is two bytes there
  ASSERT_NE(charset.input, nullptr);
  const InputCharset::Character alpha = charset.input->Decode("\xa6\xc1z", false);
  EXPECT_EQ(alpha.length, 2u);
  EXPECT_EQ(alpha.code_point, U'\x03b1');
  EXPECT_EQ(charset.input->Decode("\xa6", false).length, 0u);  // more to come
  const InputCharset::Character cut = charset.input->Decode("\xa6", true);
  EXPECT_EQ(cut.length, 1u);
  EXPECT_EQ(cut.code_point, InputCharset::kNoCharacter);
}

// A set the conversion functions do not know: ASCII alone.
TEST(Charset, UnknownSetIsAsciiAlone) {
  const TerminalCharset charset = CharsetForCodeset("NO-SUCH-SET-AT-ALL");
  ASSERT_FALSE(charset.utf8);
  ExpectSafeSingleBytes(charset);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(charset.glyphs[c], std::string(1, Cp437AsciiFallback(c)));
  }
  EXPECT_EQ(charset.input->Decode("\xe9", false).code_point, InputCharset::kNoCharacter);
}

// Every fallback is a printable ASCII character, and the ASCII codes are
// their own.
TEST(Charset, FallbacksArePrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    const char fallback = Cp437AsciiFallback(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(fallback >= 0x20 && fallback < 0x7F) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(fallback, static_cast<char>(code));
    }
  }
}

}  // namespace
}  // namespace veldanor::platform
