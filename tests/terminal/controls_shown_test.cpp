// The control characters of a text from outside, shown in caret notation:
// each kind once, in UTF-8 and in a set of one byte per character, with the
// malformed UTF-8 that a lenient terminal might still read as a control.
#include "terminal/controls_shown.h"

#include <locale.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace veldanor::platform {
namespace {

TEST(ShowControls, EachKindOfControlInBothKindsOfSet) {
  const struct {
    std::string text;
    std::string utf8;    // shown in UTF-8
    std::string latin1;  // shown in a set of one byte per character
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"\x1b[?1049h", "^[[?1049h", "^[[?1049h"},
      {std::string("\x01\x07\x08\x09\x0a\x0d\x1f", 7), "^A^G^H^I^J^M^_", "^A^G^H^I^J^M^_"},
      {"\x7f", "^?", "^?"},
      // C1 as a raw byte: a control in both (in UTF-8 it stands on its own).
      {"\x80\x9b\x9f", "M-^@M-^[M-^_", "M-^@M-^[M-^_"},
      // U+009B in UTF-8: a control there; in Latin-1 "Â" and the control.
      {"\xc2\x9b", "M-^[", "\xc2M-^["},
      {"\xc2\x80\xc2\x9f", "M-^@M-^_", "\xc2M-^@\xc2M-^_"},
      // Characters of several bytes, and the bytes from A0 on, stay.
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9\xe2M-^B\xac\xf0M-^_M-^XM-^@"},
      {"\xe9t\xe9", "\xe9t\xe9", "\xe9t\xe9"},
      // Malformed UTF-8: an overlong U+009B, a character cut short, a stray
      // continuation byte after a whole character.
      {"\xe0\x82\x9b", "\xe0M-^BM-^[", "\xe0M-^BM-^["},
      {"\xe2\x82", "\xe2M-^B", "\xe2M-^B"},
      {"\xc3\xa9\x9b", "\xc3\xa9M-^[", "\xc3\xa9M-^["},
      {"\xc0\x9b", "\xc0M-^[", "\xc0M-^["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(ShowControls(c.text, true), c.utf8);
    EXPECT_EQ(ShowControls(c.text, false), c.latin1);
  }
}

// Whatever the bytes, nothing shown is a control: no byte below 32, no DEL;
// in a set of one byte per character no byte 128-159; in UTF-8, read by the
// C library's own decoder, no U+0080..U+009F and no byte that it cannot
// read (which some terminals take as a C1 control).
TEST(ShowControls, NoControlSurvivesAnyThreeBytes) {
  locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_locale == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  const locale_t previous = uselocale(utf8_locale);
  // The shown text read as UTF-8: false at a C1 control or a byte 128-159
  // that is not part of a character.
  const auto no_c1 = [](const std::string& shown) {
    std::mbstate_t state{};
    for (std::size_t i = 0; i < shown.size();) {
      wchar_t c = 0;
      const std::size_t length = std::mbrtowc(&c, shown.data() + i, shown.size() - i, &state);
      if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        state = {};
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte >= 0x80 && byte < 0xA0) return false;
        ++i;
        continue;
      }
      if (c >= 0x80 && c < 0xA0) return false;
      i += length == 0 ? 1 : length;
    }
    return true;
  };
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      for (int third : {0x41, 0x82, 0x9B, 0xBF}) {
        const std::string text{static_cast<char>(first), static_cast<char>(second),
                               static_cast<char>(third)};
        for (const bool utf8 : {true, false}) {
          const std::string shown = ShowControls(text, utf8);
          for (const char c : shown) {
            const auto byte = static_cast<unsigned char>(c);
            ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << first << " " << second << " " << third;
            if (!utf8) {
              ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << first << " " << second << " " << third;
            }
          }
          if (utf8) {
            ASSERT_TRUE(no_c1(shown)) << first << " " << second << " " << third;
          }
        }
      }
    }
  }
  uselocale(previous);
  freelocale(utf8_locale);
}

}  // namespace
}  // namespace veldanor::platform
