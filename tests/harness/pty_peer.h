// Opening the slave side of a pseudo-terminal. By its name (ptsname) the
// open can race with another process: a pty just closed there may still
// own the name for a moment, and the open then fails or, worse, lands on
// that dying pty. TIOCGPTPEER opens this master's own slave.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>

namespace veldanor::testkit {

// The slave of `master`, open read-write, not made the controlling
// terminal, closed on exec; -1 on failure.
inline int OpenPtyPeer(int master) {
#ifdef TIOCGPTPEER
  const int peer = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (peer >= 0) return peer;
#endif
  const char* name = ::ptsname(master);
  return name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace veldanor::testkit
