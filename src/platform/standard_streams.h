// The standard streams of a POSIX process: standard output as a buffered
// byte stream (the console's OutputStream), the opening of closed standard
// streams on /dev/null, and the test whether a stream is a terminal (the
// redirection flags). Used by start-up.
#pragma once

#include <string>
#include <string_view>

#include "console/devices.h"

namespace veldanor::platform {

// An OutputStream on a file descriptor (standard output: fd 1). Bytes are
// gathered and written by Flush (and whenever 4 KB have gathered); interrupted
// and partial writes are retried until all is written. When a write fails
// (the reader has gone, the disk is full, the file size limit is reached)
// the bytes are dropped and so is all later output, and the error is kept
// for the end of the run.
class PosixOutputStream final : public OutputStream {
 public:
  explicit PosixOutputStream(int fd = 1) : fd_(fd) {}
  ~PosixOutputStream() override;  // flushes
  void Write(std::string_view bytes) override;
  void Flush() override;
  // True after a write failed (for example EPIPE); output is then dropped.
  bool failed() const { return error_ != 0; }
  // The errno of the failed write; 0 while none has failed.
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// The one line on standard error that says standard output could not be
// written: "veldanor: write error: " and the text of `error`.
void ReportWriteError(int error);

// Opens /dev/null on each of standard input, output and error that is
// closed: closed input then ends at once, closed output takes every byte.
void OpenClosedStandardStreams();

// True when fd is a terminal.
bool IsTerminal(int fd);

}  // namespace veldanor::platform
