// The way back from the emulated terminal to the program, for its answers
// to the program's questions: a link with a round trip, that cuts an answer
// and pauses in the middle of it, that holds the answers until the test lets
// them go, that rewrites them as a hostile or broken terminal would, or that
// loses them all (a terminal that answers nothing). Keys the test sends go
// straight to the program, as before.
//
//   PtySession& s = Start(...);
//   AnswerLink link(s, {.round_trip = milliseconds(300)});
//   ...
//   ASSERT_TRUE(s.WaitUntil([&] { return link.AllDelivered(); }));
//
// The link keeps the order of the bytes: an answer cut by a pause delays the
// answers behind it too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "harness/vterm_harness.h"

namespace veldanor::testkit {

struct AnswerTiming {
  milliseconds round_trip{0};  // from the question's arrival to its answer's first byte
  // Each answer for which `cut` holds (every answer when it is empty) is
  // sent in two parts: its first `cut_after` bytes, then the rest `pause`
  // later. 0: answers go whole.
  std::size_t cut_after = 0;
  milliseconds pause{0};
  std::function<bool(std::string_view answer)> cut{};
  // What the terminal sends instead of each answer (empty: the answer).
  std::function<std::string(std::string_view answer)> rewrite{};
  bool held = false;    // kept until Release
  bool silent = false;  // no answer ever reaches the program
};

class AnswerLink {
 public:
  // Takes over the session's terminal's answers until it is destroyed.
  AnswerLink(PtySession& session, AnswerTiming timing);
  ~AnswerLink();
  AnswerLink(const AnswerLink&) = delete;
  AnswerLink& operator=(const AnswerLink&) = delete;

  // The answers held so far, and those to come, go `delay` from now.
  void Release(milliseconds delay = milliseconds(0));
  // Keys typed at the terminal: they reach the program behind whatever the
  // link still carries, as the terminal sends them after its answers.
  void Type(std::string keys);
  // The terminal has answered at least once, and everything it answered
  // has reached the program (none held, none on its way).
  bool AllDelivered() const;
  // The answers as the terminal gave them, in order.
  const std::string& answered() const { return answered_; }
  int answers() const { return answers_; }

 private:
  void Answer(std::string_view answer);
  void Send(std::string bytes, milliseconds delay);

  PtySession& session_;
  AnswerTiming timing_;
  std::string answered_;
  std::string kept_;  // held until Release
  int answers_ = 0;
};

}  // namespace veldanor::testkit
