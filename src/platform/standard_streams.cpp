// Standard output, closed standard streams and the terminal test.
#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::size_t kFlushThreshold = 4096;

}  // namespace

PosixOutputStream::~PosixOutputStream() {
  Flush();
}

void PosixOutputStream::Write(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void PosixOutputStream::Flush() {
  // EPIPE and the like: the reader is gone, and all later output with it.
  if (!failed_ && !WriteAll(fd_, buffer_, -1)) failed_ = true;
  buffer_.clear();
}

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0 || opened == fd) continue;
    ::dup2(opened, fd);
    ::close(opened);
  }
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

}  // namespace veldanor::platform
