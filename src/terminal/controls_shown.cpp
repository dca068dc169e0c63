// Caret notation for the control characters of a text.
#include "terminal/controls_shown.h"

#include <cstddef>
#include <cstdint>

namespace veldanor::platform {
namespace {

// The caret form of C0 code c (0-31), or of DEL (127).
void AppendCaret(std::string& out, std::uint8_t c) {
  out += '^';
  out += c == 127 ? '?' : static_cast<char>(c + 0x40);
}

// The length of the well-formed UTF-8 character at the start of bytes (1 to
// 4), or 0 when it is not one: a stray or invalid lead byte, a missing or
// wrong continuation byte, an overlong form, a surrogate, or beyond U+10FFFF.
// Overlong forms are refused because a lenient decoder would read E0 82 9B
// as the control U+009B.
std::size_t WellFormedLength(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ShowControls(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendCaret(out, byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    std::size_t length = utf8 ? WellFormedLength(text.substr(i)) : 1;
    // The C1 control: U+0080..U+009F in UTF-8 (C2 80..C2 9F), or a byte of
    // 128-159 that stands on its own.
    std::uint8_t control = 0;
    if (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
      control = static_cast<std::uint8_t>(text[i + 1]);
    } else if (length <= 1 && byte < 0xA0) {
      control = byte;
    }
    if (control != 0) {
      out += "M-";
      AppendCaret(out, static_cast<std::uint8_t>(control - 0x80));
    } else {
      out.append(text.substr(i, length == 0 ? 1 : length));
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace veldanor::platform
