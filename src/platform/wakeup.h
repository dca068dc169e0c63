// A self-pipe that lets signal handlers wake the program's one thread while
// it waits for a key. Handlers only set a flag and write a byte here; the
// waiting code sees the pipe readable, clears it and acts in its own flow.
#pragma once

namespace veldanor::platform {

// The read end, for poll(); -1 until the pipe is made (made on first use).
int WakeupReadFd();

// Async-signal-safe: wakes the waiter.
void WakeFromSignal();

// Empties the pipe (called by the waiter after it woke).
void DrainWakeups();

// Set (async-signal-safe) when the terminal must be repainted from the model:
// after a resume (SIGCONT) or a resize (SIGWINCH).
void RequestRepaint();
// True once after RequestRepaint; clears the request.
bool TakeRepaintRequest();

}  // namespace veldanor::platform
