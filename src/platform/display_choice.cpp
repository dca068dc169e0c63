// Standard output, the controlling terminal, or no display at all.
#include "platform/display_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace veldanor::platform {

std::unique_ptr<TerminalDisplay> OpenDisplay() {
  if (IsTerminal(1)) return std::make_unique<TerminalDisplay>(1, false);
  if (IsTerminal(0)) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::make_unique<TerminalDisplay>(fd, true);
  }
  return nullptr;
}

}  // namespace veldanor::platform
