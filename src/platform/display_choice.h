// The choice of the terminal that shows the screen model for this run.
// Start-up calls OpenDisplay once and hands the display to the Console.
#pragma once

#include <memory>

#include "platform/terminal_display.h"

namespace veldanor::platform {

// The display for this run: on standard output when that is a terminal;
// otherwise on the controlling terminal (/dev/tty, opened here and owned by
// the display) when standard input is a terminal, so that the typed line is
// echoed there; otherwise none (nullptr: the model alone).
std::unique_ptr<TerminalDisplay> OpenDisplay();

}  // namespace veldanor::platform
