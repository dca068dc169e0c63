// The start-up questions to the terminal: its size in columns and rows, its
// cursor style (so that the put-back restores it) and where its cursor
// stands (asked so that its answer tells that no style answer is to come). Start-up asks them
// before the console exists; nothing on the screen changes.
#pragma once

#include "platform/terminal_display.h"
#include "platform/terminal_replies.h"

namespace veldanor::platform {

struct TerminalSize {
  int width = 80;
  int height = 25;
};

// The terminal's size in columns and rows (TIOCGWINSZ on fd). A size the
// terminal cannot report (failure, or 0) is 80 columns by 25 rows.
TerminalSize QueryTerminalSize(int fd);

// Asks the terminal on out_fd for its cursor style (families that answer
// it) followed by its cursor position, and marks the answers expected in
// replies; does not wait for them. The keys come from in_fd, where the
// answers arrive among them whenever the terminal sends them; the key
// decoder takes them out there. Nothing is asked when in_fd is not the same
// terminal as out_fd (the answers would reach no reader) or when the family
// has nothing to tell.
void SendStartUpQueries(int in_fd, int out_fd, TerminalFamily family, TerminalReplies& replies);

}  // namespace veldanor::platform
