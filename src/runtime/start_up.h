// The process entry's work: the start-up guards, each putting its layer back
// in its destructor (the last installed first), then the conversion dialogue
// once. main() calls RunProgram and returns its exit status; the POSIX
// (start_up.cpp) and the Windows (windows_start_up.cpp) builds each define
// it.
#pragma once

namespace veldanor {

// Runs the whole program with the given nullptr-terminated environment and
// returns the exit status (0 orderly end, 1 error report, break or start-up
// failure). Fatal signals end the process from their handlers instead.
int RunProgram(const char* const* environment);

}  // namespace veldanor
