// The terminal's character set, as the locale names it (LC_CTYPE): how each
// code page 437 glyph is written to the terminal and how typed bytes are
// read. Start-up asks once and hands the result to the display and the key
// decoder.
//
//   UTF-8            the glyphs as UTF-8, typed UTF-8 decoded (the console's
//                    own way, nothing to convert)
//   ASCII (the C and POSIX locales)
//                    as UTF-8: these locales say nothing about the terminal,
//                    and the terminals they meet (containers, ssh) are UTF-8
//   any other set    each glyph as that set's single byte for it; where it
//                    has none, or only a byte 0x80-0x9F (a control character
//                    to many 8-bit terminals), or a character of several
//                    bytes (drawn two cells wide by such terminals), the
//                    glyph's ASCII fallback (Cp437AsciiFallback). Typed bytes
//                    are decoded in the set (a Latin-1 é is code 130).
//   a set the conversion functions do not know
//                    ASCII alone: every glyph beyond it as its fallback,
//                    typed bytes beyond it the bell
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/code_page_437.h"
#include "terminal/key_decoder.h"

namespace veldanor::platform {

struct TerminalCharset {
  std::string codeset;                  // as the locale names it
  bool utf8 = true;                     // written and read as UTF-8; glyphs and input unused
  GlyphBytes glyphs;                    // otherwise the bytes of each code's glyph
  std::unique_ptr<InputCharset> input;  // and the decoding of typed bytes
};

// The character set called codeset (a name that nl_langinfo(CODESET) gives).
TerminalCharset CharsetForCodeset(std::string_view codeset);

// The character set of the locale that the environment chooses for LC_CTYPE
// (LC_ALL, LC_CTYPE, LANG). Only LC_CTYPE is set, read and put back as it
// was; a locale that is not installed counts as the C locale. Where the C
// library says that memory ran out (loading the locale, or opening its
// conversions), std::bad_alloc, as operator new would.
TerminalCharset LocaleCharset();

}  // namespace veldanor::platform
