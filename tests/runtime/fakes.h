// Fakes for the run-time frame's unit tests, beside the console's own: a key
// source of keys typed ahead and typed later, the exit prompt without its
// pause, and consoles on the model alone or redirected.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/fakes.h"
#include "console/ports.h"
#include "runtime/frame/termination.h"

namespace veldanor::testing {

using CapturedOutput = StringStream;

// Keys already typed (`waiting`) are what DiscardKeys throws away; `later`
// arrive only once the waiting ones are gone, as keys typed after the prompt.
class TypeAheadKeys : public KeySource {
 public:
  bool KeyWaiting() override { return !waiting.empty(); }
  std::optional<Key> ReadKey() override {
    ++reads;
    if (waiting.empty() && !later.empty()) {
      waiting.push_back(later.front());
      later.pop_front();
    }
    if (waiting.empty()) return std::nullopt;
    Key key = waiting.front();
    waiting.pop_front();
    return key;
  }
  void DiscardKeys() override {
    discarded += static_cast<int>(waiting.size());
    waiting.clear();
  }
  std::deque<Key> waiting;
  std::deque<Key> later;
  int reads = 0;
  int discarded = 0;
};

// The exit prompt without its pause for the lifetime of the scope: the fake
// keys arrive as scripted, however long it waits, and the pause would only
// slow the suite; the pause of the real program is covered end to end.
class NoExitPromptPause {
 public:
  NoExitPromptPause() { SetExitPromptPause(0); }
  ~NoExitPromptPause() { SetExitPromptPause(kExitPromptPauseNanoseconds); }
  NoExitPromptPause(const NoExitPromptPause&) = delete;
  NoExitPromptPause& operator=(const NoExitPromptPause&) = delete;
};

// A console on the screen model alone (standard output not redirected).
inline Console ScreenConsole() {
  Console console;
  return console;
}

// A console whose standard output is redirected into `output`.
inline Console RedirectedConsole(CapturedOutput& output) {
  Console console;
  console.stdout_redirected = true;
  console.output = &output;
  return console;
}

}  // namespace veldanor::testing
