// The key table as data: the control-code column (codes 0 to 31) and the
// extended-key column (scan codes). "off" marks the commands that switch
// InsertMode off; ToggleInsert flips it when it runs.
#include "console/key_table.h"

#include "console/keys.h"

namespace veldanor {
namespace {

using enum EditCommand;

constexpr KeyMeaning Cmd(EditCommand command) {
  return {KeyKind::Command, command, false, 0};
}
constexpr KeyMeaning CmdOff(EditCommand command) {
  return {KeyKind::Command, command, true, 0};
}
constexpr KeyMeaning Char(std::uint8_t code) {
  return {KeyKind::Character, NoAction, false, code};
}
constexpr KeyMeaning kBell{KeyKind::Bell, NoAction, false, 0};
constexpr KeyMeaning kFunction{KeyKind::FunctionKey, NoAction, false, 0};
constexpr KeyMeaning kIgnored{KeyKind::Ignored, NoAction, false, 0};

// Control codes 0 to 31, whatever key produced them.
constexpr KeyMeaning kControlColumn[32] = {
    /*  0 */ kIgnored,  // never a character key
    /*  1 Ctrl+A */ Char(1),
    /*  2 Ctrl+B */ CmdOff(WordLeft),
    /*  3 Ctrl+C */ CmdOff(UserBreak),
    /*  4 Ctrl+D */ Char(4),
    /*  5 Ctrl+E */ CmdOff(DeleteToEnd),
    /*  6 Ctrl+F */ CmdOff(WordRight),
    /*  7 Ctrl+G */ kBell,
    /*  8 Backspace, Ctrl+H */ Cmd(DeleteLeft),
    /*  9 Tab, Ctrl+I */ Cmd(TabFill),
    /* 10 Ctrl+J, Ctrl+Enter */ CmdOff(NoAction),
    /* 11 Ctrl+K */ CmdOff(MoveHome),
    /* 12 Ctrl+L */ kBell,
    /* 13 Enter, Ctrl+M */ CmdOff(AcceptLine),
    /* 14 Ctrl+N */ CmdOff(MoveEnd),
    /* 15 Ctrl+O */ Char(15),
    /* 16 Ctrl+P */ Char(16),
    /* 17 Ctrl+Q */ Char(17),
    /* 18 Ctrl+R */ Cmd(ToggleInsert),
    /* 19 Ctrl+S */ Char(19),
    /* 20 Ctrl+T */ Cmd(ToggleKeyLine),
    /* 21 Ctrl+U */ CmdOff(ClearLine),
    /* 22 Ctrl+V */ Char(22),
    /* 23 Ctrl+W */ Char(23),
    /* 24 Ctrl+X */ Char(24),
    /* 25 Ctrl+Y */ Char(25),
    /* 26 Ctrl+Z */ Char(26),
    /* 27 Esc */ CmdOff(ClearLine),
    /* 28 Ctrl+\ */ CmdOff(MoveRight),
    /* 29 Ctrl+] */ CmdOff(MoveLeft),
    /* 30 Ctrl+6 */ kBell,
    /* 31 Ctrl+- */ kBell,
};

// Extended keys by scan code; a scan code in no range is ignored.
struct ExtendedRange {
  std::uint8_t first = 0, last = 0;
  KeyMeaning meaning;
};
constexpr ExtendedRange kExtendedColumn[] = {
    {0, 0, CmdOff(UserBreak)},  // Ctrl+Break
    {scan::kDel, scan::kDel, Cmd(DeleteUnder)},
    {scan::kLeft, scan::kLeft, CmdOff(MoveLeft)},
    {scan::kRight, scan::kRight, CmdOff(MoveRight)},
    {scan::kHome, scan::kHome, CmdOff(MoveHome)},
    {scan::kEnd, scan::kEnd, CmdOff(MoveEnd)},
    {scan::kCtrlLeft, scan::kCtrlLeft, CmdOff(WordLeft)},
    {scan::kCtrlRight, scan::kCtrlRight, CmdOff(WordRight)},
    {scan::kCtrlEnd, scan::kCtrlEnd, CmdOff(DeleteToEnd)},
    {scan::kIns, scan::kIns, Cmd(ToggleInsert)},
    // Bell keys.
    {scan::kUp, scan::kUp, kBell},
    {scan::kDown, scan::kDown, kBell},
    {scan::kCtrlHome, scan::kCtrlHome, kBell},
    {scan::kCtrlPgDn, scan::kCtrlPgDn, kBell},
    {scan::kPgUp, scan::kPgUp, kBell},
    {scan::kPgDn, scan::kPgDn, kBell},
    {scan::kCtrlPgUp, scan::kCtrlPgUp, kBell},
    {scan::kShiftTab, scan::kShiftTab, kBell},
    {scan::kCtrl2, scan::kCtrl2, kBell},
    {scan::kCtrlPrtSc, scan::kCtrlPrtSc, kBell},
    {scan::kAlt1, scan::kAltEquals, kBell},           // Alt+1 .. Alt+0, Alt+-, Alt+=
    {scan::kShiftF1, scan::kAltF1 + 9, kBell},        // Shift, Ctrl, Alt + F1..F10
    {scan::kShiftF11, scan::kAltF12, kBell},          // Shift, Ctrl, Alt + F11, F12
    {16, 25, kBell},                                  // Alt+Q .. Alt+P
    {30, 38, kBell},                                  // Alt+A .. Alt+L
    {44, 50, kBell},                                  // Alt+Z .. Alt+M
    {scan::kBellRequest, scan::kBellRequest, kBell},  // a character the console cannot hold
    // F1 to F12: no texts are assigned to them.
    {scan::kF1, scan::kF1 + 9, kFunction},
    {scan::kF11, scan::kF12, kFunction},
};

}  // namespace

KeyMeaning TranslateKey(Key key) {
  if (key.IsCharacter()) {
    return key.character < 32 ? kControlColumn[key.character] : Char(key.character);
  }
  for (const ExtendedRange& range : kExtendedColumn) {
    if (key.scan >= range.first && key.scan <= range.last) return range.meaning;
  }
  return kIgnored;
}

}  // namespace veldanor
