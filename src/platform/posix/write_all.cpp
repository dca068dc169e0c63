/*
 * Pushes a buffer out through repeated write calls, stepping past whatever each one accepted and
 * sleeping in poll only when a full non-blocking descriptor refuses more.
 */
#include "platform/posix/write_all.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>

namespace veldanor::platform {

bool WriteAll(int fd, std::string_view bytes, int wait_ms) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      // Zero means wait_ms ran out; a wait_ms of -1 never times out.
      if (ready <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace veldanor::platform
