#include "harness/put_back_check.h"

#include <termios.h>

namespace veldanor::testkit {

namespace {

std::string Problems(PtySession& session, const termios& after) {
  std::string problems;
  const auto note = [&](const char* what) {
    if (!problems.empty()) problems += ", ";
    problems += what;
  };
  const termios& before = session.termios_at_start();
  if (before.c_lflag != after.c_lflag || before.c_iflag != after.c_iflag ||
      before.c_oflag != after.c_oflag || before.c_cflag != after.c_cflag ||
      before.c_cc[VMIN] != after.c_cc[VMIN] || before.c_cc[VTIME] != after.c_cc[VTIME]) {
    note("terminal settings not put back");
  }
  VirtualTerminal& view = session.terminal();
  if (!view.cursor_visible()) note("cursor hidden");
  // The terminal's default shape: a blinking block for the emulator.
  if (view.cursor_shape() != TermCursorShape::Block || !view.cursor_blink()) {
    note("cursor shape not put back");
  }
  // Text written now has the terminal's own colours.
  view.Feed("\x1b[2;1H\x1b[2Kx");
  if (view.Cell(2, 1).fg != kDefaultColor || view.Cell(2, 1).bg != kDefaultColor) {
    note("colours not reset");
  }
  // With autowrap on, the third character written from the second-last
  // column goes to the start of the next row.
  view.Feed("\x1b[3;1H\x1b[2K\x1b[2;" + std::to_string(view.cols() - 1) + "Habc");
  if (view.Cell(3, 1).character != U'c') note("autowrap off");
  // With no scroll region, a line feed on the last row scrolls the whole
  // screen, the first row with it.
  view.Feed("\x1b[1;1H\x1b[2Kmark\x1b[" + std::to_string(view.rows()) + ";1H\n");
  if (view.RowText(1) == "mark") note("scroll region left");
  return problems;
}

}  // namespace

std::string PutBackProblems(PtySession& session) {
  return Problems(session, session.termios_after_exit());
}

std::string PutBackProblemsWhileStopped(PtySession& session) {
  return Problems(session, session.CurrentTermios());
}

}  // namespace veldanor::testkit
