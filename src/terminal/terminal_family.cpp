// The terminal families, by TERM, and what each gets beyond the VT100 core
// (DECAWM, DECSTBM, LF, IND, CR, BS, CUU, CUD, CUF, CUB, CUP, ED, EL, SGR 0
// and 5; the sequences are listed in screen_renderer.cpp):
//
//   family  TERM                   colours  cursor shape  DECTCEM  erase in colour  ECH  style
//   asked xterm   anything not below     yes      DECSCUSR      yes      yes              yes  yes
//   (DECRQSS) rxvt    rxvt*                  yes      DECSCUSR      yes      yes              yes
//   no st      st, st-*               yes      DECSCUSR      yes      yes              yes  no
//   linux   linux*                 yes      CSI ? n c     yes      yes              yes  no
//   tmux    tmux*                  yes      DECSCUSR      yes      yes              yes  no
//   screen  screen*                yes      none          yes      no               yes  no
//   vt220   vt2* vt3* vt4* vt5*    none     none          yes      (no colours)     yes  no
//   vt100   vt1*                   none     none          no       (no colours)     no   no
//   dumb    dumb, vt52, unset, ""  no screen is drawn: the stream form of
//                                  output (display_choice.h)
//
// "Erase in colour": the erased cells take the background colour that SGR
// set (xterm, rxvt-unicode, st, the Linux console and tmux all do, and their
// terminal descriptions say so). screen* may be screen itself, which erases
// to the terminal's own colours unless told otherwise, so every blank cell is
// written there. A family without colours shows every blank the same, so it
// erases freely. rxvt-unicode and st answer no DECRQSS, nor does tmux;
// screen* may be screen, which before version 5, as released, also ignores
// DECSCUSR.
#include "terminal/terminal_family.h"

#include <string_view>

namespace veldanor::platform {
namespace {

// The table above, as data.
constexpr FamilyTraits kFamilies[] = {
    {TerminalFamily::Xterm, true, ShapeControl::Decscusr, true, true, true, true},
    {TerminalFamily::Rxvt, true, ShapeControl::Decscusr, true, true, true, false},
    {TerminalFamily::St, true, ShapeControl::Decscusr, true, true, true, false},
    {TerminalFamily::Linux, true, ShapeControl::LinuxConsole, true, true, true, false},
    {TerminalFamily::Tmux, true, ShapeControl::Decscusr, true, true, true, false},
    {TerminalFamily::Screen, true, ShapeControl::None, true, false, true, false},
    {TerminalFamily::Vt220, false, ShapeControl::None, true, false, true, false},
    {TerminalFamily::Vt100, false, ShapeControl::None, false, false, false, false},
    {TerminalFamily::Dumb, false, ShapeControl::None, false, false, false, false},
};

}  // namespace

const FamilyTraits& TraitsOf(TerminalFamily family) {
  for (const auto& traits : kFamilies) {
    if (traits.family == family) return traits;
  }
  return kFamilies[0];
}

TerminalFamily TerminalFamilyFromTerm(const char* term) {
  if (term == nullptr || *term == '\0') return TerminalFamily::Dumb;
  const std::string_view name(term);
  if (name == "dumb" || name == "vt52") return TerminalFamily::Dumb;
  if (name.starts_with("rxvt")) return TerminalFamily::Rxvt;
  // st's own names (st, st-256color, st-meta, ...); not st52, a VT52.
  if (name == "st" || name.starts_with("st-")) return TerminalFamily::St;
  if (name.starts_with("linux")) return TerminalFamily::Linux;
  if (name.starts_with("tmux")) return TerminalFamily::Tmux;
  if (name.starts_with("screen")) return TerminalFamily::Screen;
  if (name.starts_with("vt1")) return TerminalFamily::Vt100;
  for (const char* prefix : {"vt2", "vt3", "vt4", "vt5"}) {
    if (name.starts_with(prefix)) return TerminalFamily::Vt220;
  }
  return TerminalFamily::Xterm;
}

bool CanShowScreen(TerminalFamily family) {
  return family != TerminalFamily::Dumb;
}

bool ReportsCursorStyle(TerminalFamily family) {
  return TraitsOf(family).reports_style;
}

}  // namespace veldanor::platform
