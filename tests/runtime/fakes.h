// Fakes for the run-time frame's unit tests, beside the console's own (the
// standard output StringStream, the key script ScriptedKeys): the exit
// prompt without its pause, and consoles on the model alone or redirected.
#pragma once

#include "console/console.h"
#include "console/fakes.h"
#include "console/scripted_keys.h"
#include "runtime/termination.h"

namespace veldanor::testkit {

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
inline Console RedirectedConsole(StringStream& output) {
  Console console;
  console.stdout_redirected = true;
  console.output = &output;
  return console;
}

}  // namespace veldanor::testkit
