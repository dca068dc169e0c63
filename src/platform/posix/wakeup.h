// A self-pipe that lets signal handlers wake the program's one thread while
// it waits for a key. Handlers only set a flag and write a byte here; the
// waiting code sees the pipe readable, clears it and acts in its own flow.
// The pipe (both its ends) and the repaint request are fields of the
// signal-state record (signal_state.h); this file makes and uses them.
#pragma once

namespace veldanor::platform {

// The read end, for poll(); the pipe is made on first use (-1 when it
// cannot be made).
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
