// The questions to the terminal: its size in columns and rows; its cursor
// style (so that the put-back restores it); and its device attributes,
// which every terminal answers, last, so that their answer tells that
// nothing asked before is still coming. The size is asked by start-up; the
// others by the terminal key source, which reads the answers among the keys
// (terminal_replies.h). Nothing on the screen changes.
#pragma once

#include <string>

#include "terminal/terminal_family.h"
#include "terminal/terminal_replies.h"

namespace veldanor::platform {

struct TerminalSize {
  int width = 80;
  int height = 25;
};

// The terminal's size in columns and rows (TIOCGWINSZ on fd). A size the
// terminal cannot report (failure, or 0) is 80 columns by 25 rows.
TerminalSize QueryTerminalSize(int fd);

// What the keyboard asks the terminal that shows the screen.
struct TerminalQuestions {
  int fd = -1;  // the display's descriptor; -1: nothing is asked
  TerminalFamily family = TerminalFamily::Xterm;
};

// The bytes of the questions for `family` (empty when it is asked
// nothing): the cursor style where the family answers it, then the device
// attributes.
std::string StartUpQuestions(TerminalFamily family);

// Sends StartUpQuestions to asked.fd and marks their answers expected in
// replies, with the time they were asked; does not wait for them. Nothing
// is asked when in_fd (where the keys, and so the answers, are read) is not
// the same terminal as asked.fd, or when there is nothing to ask. True when
// questions went out.
bool SendStartUpQueries(int in_fd, const TerminalQuestions& asked, TerminalReplies& replies);

// Asks the device attributes alone (CSI c), which a terminal answers once it
// has taken everything written before it. False when it could not be sent.
bool SendAttributesQuestion(const TerminalQuestions& asked, TerminalReplies& replies);

}  // namespace veldanor::platform
