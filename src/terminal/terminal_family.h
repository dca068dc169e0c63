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

// Whether start-up probes the family's terminal for REP: the families whose
// terminals may or may not carry it out (many that call themselves xterm
// ignore it). The renderer repeats characters there only once the answer
// has shown that the terminal honours it; the other families are known to
// honour it or known not to.
bool ProbesRepeat(TerminalFamily family);

// How a family's terminals set the cursor shape: not at all, DECSCUSR, or
// the Linux console's own CSI ? n c.
enum class ShapeControl : std::uint8_t { None, Decscusr, LinuxConsole };

// What a family's terminals do with REP: ignore it (Never), honour it
// (Always), or either, so that the terminal is asked (IfShown).
enum class Repeats : std::uint8_t { Never, Always, IfShown };

// What a family understands beyond the VT100 core (the table of every
// family is in terminal_family.cpp).
struct FamilyTraits {
  TerminalFamily family;
  bool colours;        // SGR 30-37, 90-97, 40-47, 25
  ShapeControl shape;  // how the cursor shape is set
  bool visibility;     // DECTCEM
  Repeats repeat;      // whether REP may be sent
  bool reports_style;  // answers DECRQSS for DECSCUSR
};

// The traits of a family (Xterm's for a value outside the enum).
const FamilyTraits& TraitsOf(TerminalFamily family);

}  // namespace veldanor::platform
