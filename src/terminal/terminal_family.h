// The kinds of terminal that the program tells apart, by TERM, and what each
// understands: the renderer (screen_renderer.h) takes its sequences from the
// family's traits, start-up its questions (terminal_queries.h) and the
// choice between the screen and the stream form of output.
#pragma once

#include <cstdint>

namespace veldanor::platform {

enum class TerminalFamily : std::uint8_t {
  Xterm,   // xterm and everything that says it does as xterm does (the default)
  Rxvt,    // rxvt and rxvt-unicode
  St,      // st
  Linux,   // the Linux console
  Screen,  // a terminal multiplexer that may be screen
  Tmux,    // tmux
  Vt220,   // the VT220 and later DEC terminals
  Vt100,   // the VT100
  Dumb,    // no cursor addressing at all: no screen is drawn
};

// The family that a TERM value names; nullptr or "" is Dumb, anything not
// known is Xterm.
TerminalFamily TerminalFamilyFromTerm(const char* term);

// Whether the family can show the screen at all. A terminal that cannot
// place its cursor (Dumb) gets the stream form of output on standard output,
// as though it were redirected, while the keys are still read from it.
bool CanShowScreen(TerminalFamily family);

// Whether the family answers a question for its cursor style (DECRQSS),
// which start-up asks so that the put-back restores it.
bool ReportsCursorStyle(TerminalFamily family);

// How a family's terminals set the cursor shape: not at all, DECSCUSR, or
// the Linux console's own CSI ? n c.
enum class ShapeControl : std::uint8_t { None, Decscusr, LinuxConsole };

// What a family understands beyond the VT100 core (the table of every
// family is in terminal_family.cpp).
struct FamilyTraits {
  TerminalFamily family;
  bool colours;        // SGR 30-37, 90-97, 40-47, 25
  ShapeControl shape;  // how the cursor shape is set
  bool visibility;     // DECTCEM
  // ED, EL and ECH leave the erased cells in the background colour set by
  // SGR (back-colour erase). Without it an erased cell takes the terminal's
  // own colours, which no cell of the model has.
  bool erase_colour;
  bool erase_characters;  // ECH (the VT100 has ED and EL alone)
  bool reports_style;     // answers DECRQSS for DECSCUSR
};

// The traits of a family (Xterm's for a value outside the enum).
const FamilyTraits& TraitsOf(TerminalFamily family);

}  // namespace veldanor::platform
