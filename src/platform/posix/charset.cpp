// The locale's character set through the C library alone: setlocale for
// LC_CTYPE, nl_langinfo(CODESET), and iconv to convert between the set and
// Unicode (as UTF-32BE, one character at a time).
#include "platform/posix/charset.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <new>

namespace veldanor::platform {
namespace {

constexpr std::size_t kLongestCharacter = 8;

// An iconv conversion, closed with its owner.
class Conversion {
 public:
  Conversion(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Conversion() {
    if (ok()) ::iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  // iconv_open's failure is (iconv_t)-1.
  bool ok() const {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }

  // Converts all of in from a fresh state; the output, or errno's reason:
  // EILSEQ (no such character), EINVAL (incomplete), E2BIG.
  int Convert(std::string_view in, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[32];
    char* from = const_cast<char*>(in.data());
    std::size_t from_left = in.size();
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    const std::size_t result = ::iconv(cd_, &from, &from_left, &to, &to_left);
    const int reason = result == static_cast<std::size_t>(-1) ? errno : 0;
    out.assign(buffer, sizeof buffer - to_left);
    return reason;
  }

 private:
  iconv_t cd_;
};

std::string Utf32Be(char32_t c) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(3 - i)] = static_cast<char>(c >> (8 * i));
  return bytes;
}

char32_t FromUtf32Be(std::string_view bytes) {
  char32_t c = 0;
  for (int i = 0; i < 4; ++i)
    c = c << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return c;
}

// Typed bytes of a set of one byte per character: a table.
class SingleByteInput final : public InputCharset {
 public:
  explicit SingleByteInput(const std::array<char32_t, 128>& high) : high_(high) {}
  Character Decode(std::string_view bytes, bool) const override {
    return {1, high_[static_cast<std::uint8_t>(bytes[0]) & 0x7F]};
  }

 private:
  std::array<char32_t, 128> high_;  // bytes 0x80-0xFF
};

// Typed bytes of a set of several bytes per character: iconv, one character
// at a time.
class MultiByteInput final : public InputCharset {
 public:
  explicit MultiByteInput(const std::string& codeset) : to_unicode_("UTF-32BE", codeset) {}
  Character Decode(std::string_view bytes, bool final) const override {
    const std::size_t longest = std::min(bytes.size(), kLongestCharacter);
    for (std::size_t length = 1; length <= longest; ++length) {
      std::string out;
      const int reason = to_unicode_.Convert(bytes.substr(0, length), out);
      if (reason == 0 && out.size() == 4) return {length, FromUtf32Be(out)};
      if (reason == EINVAL || (reason == 0 && out.empty())) continue;  // more bytes needed
      return {1, kNoCharacter};
    }
    if (final || bytes.size() >= kLongestCharacter) return {1, kNoCharacter};
    return {0, 0};
  }

 private:
  mutable Conversion to_unicode_;
};

// The C library found no memory for what it was asked: as operator new does
// when it finds none (the new-handler first, which may end the run).
[[noreturn]] void NoMemory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

bool IsNamed(std::string_view codeset, std::initializer_list<std::string_view> names) {
  std::string folded;
  for (char c : codeset) {
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return std::find(names.begin(), names.end(), folded) != names.end();
}

// ASCII alone: the glyphs beyond it as their fallbacks, typed bytes beyond
// it no characters.
TerminalCharset AsciiOnly(std::string_view codeset) {
  TerminalCharset charset;
  charset.codeset = codeset;
  charset.utf8 = false;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    charset.glyphs[c] = std::string(1, Cp437AsciiFallback(c));
  }
  std::array<char32_t, 128> none{};
  none.fill(InputCharset::kNoCharacter);
  charset.input = std::make_unique<SingleByteInput>(none);
  return charset;
}

}  // namespace

TerminalCharset CharsetForCodeset(std::string_view codeset) {
  if (codeset.empty() || IsNamed(codeset, {"UTF8", "ANSIX3.41968", "ASCII", "USASCII"})) {
    TerminalCharset utf8;
    utf8.codeset = codeset;
    return utf8;
  }
  const std::string name(codeset);
  Conversion from_unicode(name, "UTF-32BE");
  if (!from_unicode.ok() && errno == ENOMEM) NoMemory();
  Conversion to_unicode("UTF-32BE", name);
  if (!to_unicode.ok() && errno == ENOMEM) NoMemory();
  if (!from_unicode.ok() || !to_unicode.ok()) return AsciiOnly(codeset);

  TerminalCharset charset = AsciiOnly(codeset);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t glyph = Cp437ToUnicode(c);
    if (glyph < 0x80) continue;  // ASCII, or code 0's blank: already itself
    std::string out;
    if (from_unicode.Convert(Utf32Be(glyph), out) == 0 && out.size() == 1 &&
        !(static_cast<std::uint8_t>(out[0]) >= 0x80 && static_cast<std::uint8_t>(out[0]) < 0xA0)) {
      charset.glyphs[c] = out;
    }
  }
  // One byte per character when every byte from 0x80 on is a character (or
  // none) by itself.
  std::array<char32_t, 128> high{};
  bool single = true;
  for (int byte = 0x80; byte < 0x100 && single; ++byte) {
    std::string out;
    const int reason = to_unicode.Convert(std::string(1, static_cast<char>(byte)), out);
    single = reason != EINVAL;
    high[static_cast<std::size_t>(byte - 0x80)] =
        reason == 0 && out.size() == 4 ? FromUtf32Be(out) : InputCharset::kNoCharacter;
  }
  if (single) {
    charset.input = std::make_unique<SingleByteInput>(high);
  } else {
    charset.input = std::make_unique<MultiByteInput>(name);
  }
  return charset;
}

TerminalCharset LocaleCharset() {
  const char* current = ::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::string codeset;
  errno = 0;
  if (::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = ::nl_langinfo(CODESET);
    if (name != nullptr) codeset = name;
  } else if (errno == ENOMEM) {
    NoMemory();  // the locale is there, only the memory to load it is not
  }
  ::setlocale(LC_CTYPE, previous.c_str());
  return CharsetForCodeset(codeset);
}

}  // namespace veldanor::platform
