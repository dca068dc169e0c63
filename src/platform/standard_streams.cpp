// Standard output, closed standard streams and the terminal test.
#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/signal_state.h"
#include "platform/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::size_t kFlushThreshold = 4096;

}  // namespace

PosixOutputStream::~PosixOutputStream() {
  Flush();
  // Must follow Flush, which may itself publish bytes under this object's address.
  WithdrawPutBackBytes(this);
}

void PosixOutputStream::Write(std::string_view bytes) {
  if (failed() || bytes.empty()) return;
  buffer_.append(bytes);
  // Describes the last byte accepted, even while it is still buffered; Flush needs it after the
  // buffer has been emptied.
  ends_line_ = bytes.back() == '\n';
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void PosixOutputStream::Flush() {
  if (failed() || buffer_.empty()) return;
  // EPIPE and the like: the reader is gone, and all later output with it.
  if (!WriteAll(fd_, buffer_, -1)) error_ = errno != 0 ? errno : EIO;
  buffer_.clear();
  if (!end_run_on_own_line_) return;
  if (ends_line_ || failed()) {
    WithdrawPutBackBytes(this);
  } else {
    // The output now stops in mid-line, so the signal handlers are given the line break to write.
    PublishPutBackBytes(this, fd_, "\r\n");
  }
}

void PosixOutputStream::FinishLine() {
  if (!end_run_on_own_line_) return;
  // Going through Write sets ends_line_, so the Flush below withdraws the put-back bytes instead
  // of publishing them.
  if (!ends_line_) Write("\r\n");
  Flush();
  WithdrawPutBackBytes(this);
}

void ReportWriteError(int error) {
  std::string line = "veldanor: write error: ";
  line += std::strerror(error);
  line += '\n';
  WriteAll(STDERR_FILENO, line, -1);
}

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    // open returns the lowest free number: with 0 open and 1 closed it yields 1, already in place,
    // so no dup2 is needed.
    if (opened < 0 || opened == fd) continue;
    ::dup2(opened, fd);
    ::close(opened);
  }
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

}  // namespace veldanor::platform
