// The console's character set: each of the 256 character codes has a glyph of
// the PC code page 437. The terminal display draws cells with these glyphs in
// UTF-8, and the keyboard decoder maps typed Unicode characters back to codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldanor::platform {

// The Unicode character drawn for a character code. Every result is a
// visible character (never a control character): codes 1-31 and 127 have
// their pictorial glyphs (1 is U+263A, 13 is U+266A), code 0 is drawn as a
// blank (U+0020) and 255 as a no-break space (U+00A0).
char32_t Cp437ToUnicode(std::uint8_t code);

// The bytes that show each of the 256 codes on a terminal, in its character
// set.
using GlyphBytes = std::array<std::string, 256>;

// The same glyph encoded as UTF-8 (one to three bytes), from a table built
// once; for renderers that send many cells.
std::string_view Cp437ToUtf8(std::uint8_t code);
const GlyphBytes& Cp437Utf8Table();

// The printable ASCII character drawn for a code where the terminal's
// character set has no glyph for it: the letter without its accent, box
// drawing as + - = and |, blocks and shades as #, arrows as < > ^ v, '?'
// where nothing is close. Codes 32-126 are themselves; 0 and 255 a blank.
char Cp437AsciiFallback(std::uint8_t code);

// A Unicode character (below U+110000) in UTF-8.
std::string EncodeUtf8(char32_t character);

// The character code for a Unicode character, or std::nullopt when code
// page 437 has no glyph for it. Code points 0-127 are their own code (a
// terminal sends ASCII and the control characters as themselves); every other
// glyph of the table maps to its code (U+00E9 'é' -> 130, U+263A -> 1,
// U+00A0 -> 255). U+0020 is 32, not 0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

}  // namespace veldanor::platform
