// What the terminal has answered to the questions that start-up asks it
// (terminal_queries.h sends them). The answers come in among the keys, at
// any time; the key decoder takes them out and records them here, and the
// terminal display reads the cursor style for its put-back. One record for
// the run, owned by start-up.
#pragma once

#include <cstdint>

namespace veldanor::platform {

struct TerminalReplies {
  // A cursor position report is still on its way; until it comes, CSI 1 ; m R
  // (also Shift/Ctrl/Alt+F3) is taken as that report.
  bool position_expected = false;
  // A cursor style report may still come; the terminal sends it before the
  // position report, so it is no longer expected once that has come.
  bool style_expected = false;
  // The DECSCUSR style the terminal reported (0-6); -1 when it has not.
  int cursor_style = -1;
  // When the questions were sent (steady clock, milliseconds); a terminal
  // that has not answered within a while of it is taken to be silent.
  long long asked_ms = 0;
  // Whether the terminal carries out REP (CSI n b, repeat the last
  // character), as its answer to the start-up probe for it showed; unknown
  // until that answer has come (or when the family is not probed).
  enum class Repeat : std::uint8_t { kUnknown, kHonoured, kIgnored };
  Repeat repeat = Repeat::kUnknown;
};

}  // namespace veldanor::platform
