// The Windows build of the tests compiles the console's tests unchanged; the
// one that reads a redirected standard input from a file through the POSIX
// StreamKeySource gets the Windows one here instead, on the same file. This
// folder comes first on the Windows tests' include path (cmake/windows.cmake).
#pragma once

#include <io.h>

#include "platform/windows/windows_streams.h"

namespace veldanor::platform {

class StreamKeySource final : public windows::WindowsStreamKeySource {
 public:
  explicit StreamKeySource(int fd)
      : WindowsStreamKeySource(reinterpret_cast<windows::Handle>(_get_osfhandle(fd))) {}
};

}  // namespace veldanor::platform
