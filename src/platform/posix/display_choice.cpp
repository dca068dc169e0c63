// Standard output, the controlling terminal, or no display at all.
#include "platform/posix/display_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/standard_streams.h"

namespace veldanor::platform {

std::unique_ptr<TerminalDisplay> OpenDisplay(const TerminalProfile& profile) {
  if (!CanShowScreen(profile.family)) return nullptr;
  if (IsTerminal(1)) return std::make_unique<TerminalDisplay>(1, false, profile);
  if (IsTerminal(0)) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::make_unique<TerminalDisplay>(fd, true, profile);
  }
  return nullptr;
}

}  // namespace veldanor::platform
