// The choice of the terminal that shows the screen model for this run, and
// of how it is spoken to. Start-up calls TerminalFamilyFromEnvironment and
// OpenDisplay once and hands the display to the Console.
#pragma once

#include <memory>

#include "platform/terminal_display.h"
#include "platform/terminal_family.h"

namespace veldanor::platform {

// The terminal family that TERM names in the environment (a null-ended list
// of "NAME=value"). No TERM, an empty one and "dumb" are Dumb.
TerminalFamily TerminalFamilyFromEnvironment(const char* const* environment);

// The display for this run: on standard output when that is a terminal;
// otherwise on the controlling terminal (/dev/tty, opened here and owned by
// the display) when standard input is a terminal, so that the typed line is
// echoed there; otherwise, or when the terminal cannot show the screen,
// none (nullptr: the model alone).
std::unique_ptr<TerminalDisplay> OpenDisplay(const TerminalProfile& profile = {});

}  // namespace veldanor::platform
