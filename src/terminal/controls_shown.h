// Text from outside the program (the NO87 text) as it may be written to a
// terminal: every control character in it shown in caret notation, so that
// none acts on the terminal (switches screens, sets a title, moves the
// cursor). Start-up writes the NO87 echo through it when standard output is
// a terminal; redirected standard output gets the text's exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace veldanor::platform {

// The text with each control character shown, everything else as it is:
//   C0 (bytes 0-31)   ^@ .. ^_ (ESC is ^[, TAB ^I, LF ^J)
//   DEL (127)         ^?
//   C1 (128-159)      M-^@ .. M-^_ (CSI is M-^[); in UTF-8 (utf8 true) the
//                     characters U+0080..U+009F, and any byte 128-159 that is
//                     not part of a well-formed character; in a set of one
//                     byte per character every byte 128-159.
std::string ShowControls(std::string_view text, bool utf8);

}  // namespace veldanor::platform
