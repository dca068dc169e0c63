// What a run takes from its environment, read in one pass at start-up by
// the POSIX and the Windows entries: NO87 (the software arithmetic, and a
// text to echo) and TERM (the terminal family; the Windows console has
// none). The page has no environment.
#pragma once

#include <string>
#include <string_view>

#include "console/ports.h"

namespace veldanor {

struct StartUpEnvironment {
  bool no87 = false;           // an entry begins with exactly "NO87=" (upper case)
  std::string no87_echo;       // its value after leading blanks; empty: nothing to echo
  const char* term = nullptr;  // the value of the first "TERM=" entry; nullptr: none
};

// Reads a nullptr-terminated list of "NAME=value" entries (as environ), the
// names compared with their case kept (on Windows too, where the system's
// own look-ups ignore it). The first NO87 and the first TERM count.
// environment may be nullptr; term points into it.
StartUpEnvironment ReadStartUpEnvironment(const char* const* environment);

// Writes the NO87 echo, the first output of a run: echo (as the platform
// shows it) and CR LF, straight to standard output. True when there was one.
bool WriteNo87Echo(OutputStream& output, std::string_view echo);

}  // namespace veldanor
