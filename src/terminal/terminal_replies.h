// What the terminal has answered to the questions that the keyboard asks it
// (terminal_queries.h makes them; the terminal key source sends them). The
// answers come in among the keys, at any time; the key decoder takes them
// out and records them here, the terminal display reads the cursor style
// for its put-back. One record for the run, owned by start-up.
#pragma once

namespace veldanor::platform {

struct TerminalReplies {
  // The answers still on their way. A terminal answers in the order it was
  // asked: the cursor style, then the device attributes, which every
  // terminal answers; so the last tells that the first is not coming.
  bool style_expected = false;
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

  bool AnswersExpected() const { return style_expected || attributes_expected; }
};

}  // namespace veldanor::platform
