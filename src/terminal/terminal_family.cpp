// The terminal families, by TERM, and what each gets beyond the VT100 core
// (DECAWM, DECSTBM, LF, IND, CR, BS, CUU, CUD, CUF, CUB, CUP, SGR 0 and 5;
// the sequences are listed in screen_renderer.cpp):
//
//   family  TERM                   colours  cursor shape  DECTCEM  REP       style asked
//   xterm   anything not below     yes      DECSCUSR      yes      if shown  yes (DECRQSS)
//   rxvt    rxvt*                  yes      DECSCUSR      yes      no        no
//   st      st, st-*               yes      DECSCUSR      yes      yes       no
//   linux   linux*                 yes      CSI ? n c     yes      no        no
//   tmux    tmux*                  yes      DECSCUSR      yes      yes       no
//   screen  screen*                yes      none          yes      no        no
//   vt220   vt2* vt3* vt4* vt5*    none     none          yes      no        no
//   vt100   vt1*                   none     none          no       no        no
//   dumb    dumb, vt52, unset, ""  no screen is drawn: the stream form of
//                                  output (display_choice.h)
//
// REP "if shown": start-up probes the terminal (ProbesRepeat), and REP is
// sent once its answer has shown that it honours REP, never before; "yes":
// from the first update (a terminal that has shown that it ignores REP gets
// none, whatever its family). rxvt-unicode ignores REP (its cursor moves on
// one column) and answers no DECRQSS; st and tmux honour REP and answer no
// DECRQSS either. screen* may be screen itself (which ignores REP, and before
// version 5, as released, DECSCUSR too) or tmux under its old name, so it
// gets what both understand.
#include "terminal/terminal_family.h"

#include <string_view>

namespace veldanor::platform {
namespace {

// The table above, as data.
constexpr FamilyTraits kFamilies[] = {
    {TerminalFamily::Xterm, true, ShapeControl::Decscusr, true, Repeats::IfShown, true},
    {TerminalFamily::Rxvt, true, ShapeControl::Decscusr, true, Repeats::Never, false},
    {TerminalFamily::St, true, ShapeControl::Decscusr, true, Repeats::Always, false},
    {TerminalFamily::Linux, true, ShapeControl::LinuxConsole, true, Repeats::Never, false},
    {TerminalFamily::Tmux, true, ShapeControl::Decscusr, true, Repeats::Always, false},
    {TerminalFamily::Screen, true, ShapeControl::None, true, Repeats::Never, false},
    {TerminalFamily::Vt220, false, ShapeControl::None, true, Repeats::Never, false},
    {TerminalFamily::Vt100, false, ShapeControl::None, false, Repeats::Never, false},
    {TerminalFamily::Dumb, false, ShapeControl::None, false, Repeats::Never, false},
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

bool ProbesRepeat(TerminalFamily family) {
  return TraitsOf(family).repeat == Repeats::IfShown;
}

}  // namespace veldanor::platform
