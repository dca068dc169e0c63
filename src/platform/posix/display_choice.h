// The choice of the terminal that shows the screen model for this run, and
// of how it is spoken to. Start-up takes the family from TERM
// (TerminalFamilyFromTerm), calls OpenDisplay once and hands the display to
// the Console.
#pragma once

#include <memory>

#include "platform/posix/terminal_display.h"
#include "terminal/terminal_family.h"

namespace veldanor::platform {

// The display for this run: on standard output when that is a terminal;
// otherwise on the controlling terminal (/dev/tty, opened here and owned by
// the display) when standard input is a terminal, so that the typed line is
// echoed there; otherwise, or when the terminal cannot show the screen,
// none (nullptr: the model alone).
std::unique_ptr<TerminalDisplay> OpenDisplay(const TerminalProfile& profile = {});

}  // namespace veldanor::platform
