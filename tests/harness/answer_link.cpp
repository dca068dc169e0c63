/*
 * Takes each answer from the terminal's reply sink, records it, then drops it, keeps it back or
 * queues it on the session with a delay, where typed keys queue behind it.
 */
#include "harness/answer_link.h"

#include <utility>

namespace veldanor::testkit {

AnswerLink::AnswerLink(PtySession& session, AnswerTiming timing)
    : session_(session), timing_(std::move(timing)) {
  session_.terminal().SetReplySink([this](std::string_view answer) { Answer(answer); });
}

AnswerLink::~AnswerLink() {
  // The session may outlive the link: what the terminal answers from now on
  // goes nowhere.
  session_.terminal().SetReplySink([](std::string_view) {});
}

void AnswerLink::Answer(std::string_view answer) {
  answered_.append(answer);
  ++answers_;
  if (timing_.silent) return;
  std::string sent = timing_.rewrite ? timing_.rewrite(answer) : std::string(answer);
  if (timing_.held) {
    kept_ += sent;
    return;
  }
  // The limit is checked against the rewritten bytes, but `cut` sees the original answer. With
  // cut_after 2, six bytes go as 2 and 4, while two bytes go whole.
  const bool cut = timing_.cut_after > 0 && timing_.cut_after < sent.size() &&
                   (!timing_.cut || timing_.cut(answer));
  if (!cut) {
    Send(std::move(sent), timing_.round_trip);
    return;
  }
  Send(sent.substr(0, timing_.cut_after), timing_.round_trip);
  Send(sent.substr(timing_.cut_after), timing_.round_trip + timing_.pause);
}

void AnswerLink::Send(std::string bytes, milliseconds delay) {
  session_.SendKeysAfter(std::move(bytes), delay);
}

void AnswerLink::Release(milliseconds delay) {
  timing_.held = false;
  timing_.round_trip = delay;
  // Kept answers go as one piece, uncut; emptying kept_ stops a second Release from sending them
  // again.
  if (!kept_.empty()) Send(std::exchange(kept_, std::string()), delay);
}

void AnswerLink::Type(std::string keys) {
  Send(std::move(keys), milliseconds(0));
}

bool AnswerLink::AllDelivered() const {
  // Without the count, a wait begun before the first answer could succeed at once.
  return answers_ > 0 &&
         (timing_.silent || (kept_.empty() && !timing_.held && !session_.SendsPending()));
}

}  // namespace veldanor::testkit
