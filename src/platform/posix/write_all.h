// Writing a whole buffer to a file descriptor, for every writer of the
// platform layer: standard output, the terminal display, the start-up
// cursor query and the signal-time put-back of the terminal.
#pragma once

#include <string_view>

namespace veldanor::platform {

// Writes all of bytes to fd, retrying interrupted and partial writes. On a
// non-blocking descriptor that is full it waits up to wait_ms for room (-1:
// as long as it takes, 0: not at all). False when the bytes could not all be
// written (the reader is gone, the descriptor failed, or the wait ran out).
// Uses only write and poll, so it may be called from a signal handler; errno
// is changed.
bool WriteAll(int fd, std::string_view bytes, int wait_ms);

}  // namespace veldanor::platform
