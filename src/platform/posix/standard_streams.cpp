// Standard output, its end, closed standard streams and the terminal test.
#include "platform/posix/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/posix/signal_state.h"
#include "platform/posix/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::size_t kFlushThreshold = 4096;

}  // namespace

PosixOutputStream::~PosixOutputStream() {
  Flush();
  WithdrawPutBackBytes(this);
}

void PosixOutputStream::Write(std::string_view bytes) {
  if (failed() || bytes.empty()) return;
  buffer_.append(bytes);
  ends_line_ = bytes.back() == '\n';
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void PosixOutputStream::Flush() {
  if (failed() || buffer_.empty()) return;
  // The line end for a signal is published before bytes that end inside a
  // line go out, so that a signal at any moment finds it; it is withdrawn
  // only after bytes that end a line are out (a signal in between adds an
  // empty line, which does no harm).
  if (end_run_on_own_line_ && !ends_line_) PublishPutBackBytes(this, fd_, "\r\n");
  // EPIPE and the like: the reader is gone, and all later output with it.
  if (!WriteAll(fd_, buffer_, -1)) error_ = errno != 0 ? errno : EIO;
  buffer_.clear();
  if (end_run_on_own_line_ && (ends_line_ || failed())) WithdrawPutBackBytes(this);
}

void PosixOutputStream::FinishLine() {
  if (!end_run_on_own_line_) return;
  if (!ends_line_) Write("\r\n");
  Flush();
  WithdrawPutBackBytes(this);
}

namespace {

// "veldanor: <what>: <the text of error>" and a line end, in one write on
// standard error, made without taking memory (it may be what ran out).
void ReportError(std::string_view what, int error) {
  char line[256];
  std::size_t size = 0;
  for (const std::string_view part : {std::string_view("veldanor: "), what, std::string_view(": "),
                                      std::string_view(std::strerror(error))}) {
    const std::size_t taken = std::min(part.size(), sizeof line - 1 - size);
    std::memcpy(line + size, part.data(), taken);
    size += taken;
  }
  line[size++] = '\n';
  WriteAll(STDERR_FILENO, std::string_view(line, size), -1);
}

}  // namespace

void ReportWriteError(int error) {
  ReportError("write error", error);
}

void ReportReadError(int error) {
  ReportError("read error", error);
}

StandardStreamsGuard::StandardStreamsGuard(PosixOutputStream& output, bool stdout_redirected)
    : output_(output) {
  if (stdout_redirected && IsTerminal(output.fd())) output.EndRunOnALineOfItsOwn();
}

StandardStreamsGuard::~StandardStreamsGuard() {
  output_.FinishLine();
  output_.Flush();
  if (read_error_ != 0) ReportReadError(read_error_);
  if (output_.failed()) ReportWriteError(output_.error());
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
