// The standard streams of a POSIX process: standard output as a buffered
// byte stream (the console's OutputStream), the opening of closed standard
// streams on /dev/null, the test whether a stream is a terminal (the
// redirection flags), and start-up's guard of the streams' end.
#pragma once

#include <string>
#include <string_view>

#include "console/ports.h"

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
  bool failed() const override { return error_ != 0; }
  // The errno of the failed write; 0 while none has failed.
  int error() const { return error_; }
  int fd() const { return fd_; }

  // The stream is a terminal that shows it as lines (the dumb family), where
  // a run is to end on a line of its own, not glued to the shell's next
  // prompt. From now on, while what has been written out ends inside a
  // line, a line end is published for the signal handlers' put-back
  // (signal_state.h), so that a signal that ends or stops the process
  // writes it too.
  void EndRunOnALineOfItsOwn() { end_run_on_own_line_ = true; }
  // After EndRunOnALineOfItsOwn: CR LF when the output ends inside a line,
  // written out, and the line end withdrawn from the put-back.
  void FinishLine();

 private:
  int fd_;
  int error_ = 0;
  std::string buffer_;
  bool ends_line_ = true;  // nothing written yet, or the last byte a line feed
  bool end_run_on_own_line_ = false;
};

// The one line on standard error that says standard output could not be
// written: "veldanor: write error: " and the text of `error`.
void ReportWriteError(int error);

// The one line on standard error that says standard input could not be read
// (a directory, an I/O error), beside the run's own "Input past end of
// file": "veldanor: read error: " and the text of `error`.
void ReportReadError(int error);

// Start-up's guard of the standard streams' end. On a terminal that shows
// standard output in the stream form (the dumb family: stdout_redirected
// though it is a terminal) the run ends on a line of its own
// (EndRunOnALineOfItsOwn). The destructor, once everything installed after
// the guard has been put back (the terminal is in its own settings again,
// while SIGPIPE is still ignored): the last line ended there, standard
// output written out, then a failed read of standard input and a failed
// write of standard output reported (ReportReadError, ReportWriteError).
class StandardStreamsGuard {
 public:
  StandardStreamsGuard(PosixOutputStream& output, bool stdout_redirected);
  ~StandardStreamsGuard();
  StandardStreamsGuard(const StandardStreamsGuard&) = delete;
  StandardStreamsGuard& operator=(const StandardStreamsGuard&) = delete;
  // Where the key source of redirected standard input keeps the errno of a
  // read that failed (StreamKeySource's read_error).
  int* read_error() { return &read_error_; }

 private:
  PosixOutputStream& output_;
  int read_error_ = 0;
};

// Opens /dev/null on each of standard input, output and error that is
// closed: closed input then ends at once, closed output takes every byte.
void OpenClosedStandardStreams();

// True when fd is a terminal.
bool IsTerminal(int fd);

}  // namespace veldanor::platform
