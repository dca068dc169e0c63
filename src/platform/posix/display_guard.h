// Start-up's guard of the screen's terminal: it hands the display to the
// Console for the run and puts the terminal back at the end, once the
// console has drawn on it. The model is shown one last time (so the cursor
// stands where the program left it), the terminal's answers still on their
// way are taken (the cursor style to put back among them), and, when that
// last update scrolled the terminal, the answer to one more question, which
// tells that the terminal has taken the scroll; then the
// terminal's modes, colours and cursor are reset (TerminalDisplay::Restore).
// A signal that ends the run puts the terminal back from its handler
// instead (WriteTerminalPutBackForSignal).
#pragma once

#include <memory>

#include "console/console.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/terminal_display.h"

namespace veldanor::platform {

class TerminalDisplayGuard {
 public:
  // display: nullptr when the run has none (the model alone).
  // answering_keys: the key source that reads the terminal's answers;
  // nullptr when the keys come from elsewhere. memory_failed: set when
  // memory ran out in the dialogue; the destructor then puts the terminal
  // back as it stands, and sets it when memory runs out for the last
  // update or the put-back itself.
  TerminalDisplayGuard(Console& console, std::unique_ptr<TerminalDisplay> display,
                       TerminalKeySource* answering_keys, bool& memory_failed);
  ~TerminalDisplayGuard();
  TerminalDisplayGuard(const TerminalDisplayGuard&) = delete;
  TerminalDisplayGuard& operator=(const TerminalDisplayGuard&) = delete;

 private:
  Console& console_;
  std::unique_ptr<TerminalDisplay> display_;
  TerminalKeySource* answering_keys_;
  bool& memory_failed_;
};

}  // namespace veldanor::platform
