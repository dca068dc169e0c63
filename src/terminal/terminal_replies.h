// What the terminal has answered to the questions that the keyboard asks it
// (terminal_queries.h makes them; the terminal key source sends them). The
// answers come in among the keys, at any time; the key decoder takes them
// out and records them here, the terminal display reads the cursor style
// for its put-back and whether REP is honoured for its drawing. One record
// for the run, owned by start-up.
#pragma once

#include <cstdint>

namespace veldanor::platform {

struct TerminalReplies {
  // The answers still on their way. A terminal answers in the order it was
  // asked: the cursor style, then the position report of the REP probe,
  // then the device attributes, which every terminal answers; so each
  // answer that comes tells that none asked before it is still coming.
  bool style_expected = false;
  // Until it comes, CSI 1 ; m R (also Shift/Ctrl/Alt+F3) is taken as it.
  bool position_expected = false;
  bool attributes_expected = false;
  // The terminal has answered the device attributes at least once: it is
  // one that answers, and may be asked again (TerminalKeySource::
  // AwaitTerminalCaughtUp).
  bool attributes_answered = false;
  // When the questions were sent (steady clock, milliseconds); 0: never. A
  // terminal that has not answered within a while of it is taken to be
  // silent (the terminal key source gives up on it).
  long long asked_ms = 0;
  // The DECSCUSR style the terminal reported (0-6); -1 when it has not.
  int cursor_style = -1;
  // Whether the terminal carries out REP (CSI n b, repeat the last
  // character), as its answer to the start-up probe for it showed; unknown
  // until that answer has come (or when the family is not probed).
  enum class Repeat : std::uint8_t { kUnknown, kHonoured, kIgnored };
  Repeat repeat = Repeat::kUnknown;

  bool AnswersExpected() const {
    return style_expected || position_expected || attributes_expected;
  }
};

}  // namespace veldanor::platform
