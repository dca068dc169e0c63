// After a program has ended (or stopped) on the pseudo-terminal: what it
// left changed.
// The terminal's settings are compared with those it had before the program
// ran; the emulator is then probed with a few bytes of its own (colours,
// autowrap, the scroll region) as a shell's next output would meet them.
#pragma once

#include <string>

#include "harness/vterm_harness.h"

namespace veldanor::testkit {

// "" when everything is as before the program ran; otherwise a short list
// of what is not ("raw settings", "autowrap off", ...). Feeds the emulator,
// so it is the last look at the screen.
std::string PutBackProblems(PtySession& session);

// The same while the program is stopped and the terminal is its shell's:
// the settings in force now are compared with those before it ran.
std::string PutBackProblemsWhileStopped(PtySession& session);

}  // namespace veldanor::testkit
