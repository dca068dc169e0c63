// Standard output as a buffered byte stream, the choice of the terminal that
// shows the screen, and the start-up queries of the terminal's size and
// cursor position. Used by the run-time frame's start-up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/devices.h"
#include "platform/terminal_display.h"

namespace veldanor::platform {

// An OutputStream on a file descriptor (standard output: fd 1). Bytes are
// gathered and written by Flush (and whenever 4 KB have gathered); interrupted
// and partial writes are retried until all is written. When the reader has
// gone (EPIPE) or the descriptor fails, the bytes are dropped and so is all
// later output: there is nobody left to read it.
class PosixOutputStream final : public OutputStream {
 public:
  explicit PosixOutputStream(int fd = 1) : fd_(fd) {}
  ~PosixOutputStream() override;  // flushes
  void Write(std::string_view bytes) override;
  void Flush() override;
  // True after a write failed (for example EPIPE); output is then dropped.
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
  std::string buffer_;
};

// Opens /dev/null on each of standard input, output and error that is
// closed: closed input then ends at once, closed output takes every byte.
void OpenClosedStandardStreams();

// True when fd is a terminal.
bool IsTerminal(int fd);

// The display for this run: on standard output when that is a terminal;
// otherwise on the controlling terminal (/dev/tty, opened here and owned by
// the display) when standard input is a terminal, so that the typed line is
// echoed there; otherwise none (nullptr: the model alone).
std::unique_ptr<TerminalDisplay> OpenDisplay();

struct TerminalSize {
  int width = 80;
  int height = 25;
};

// The terminal's size in columns and rows (TIOCGWINSZ on fd). A size the
// terminal cannot report (failure, or 0) is 80 columns by 25 rows.
TerminalSize QueryTerminalSize(int fd);

struct CursorPosition {
  int row = 1;
  int column = 1;
};

// Asks the terminal where its cursor is (DSR: CSI 6 n written to out_fd) and
// reads the reply CSI row ; column R from in_fd, waiting at most timeout_ms
// in all. The terminal must be in raw mode (no echo, no line buffering).
// Bytes read that are not part of the reply (keys typed ahead) are appended
// to typed_ahead when given, so that the keyboard can still deliver them.
// std::nullopt when no reply comes in time.
std::optional<CursorPosition> QueryCursorPosition(int in_fd, int out_fd, int timeout_ms = 200,
                                                  std::string* typed_ahead = nullptr);

}  // namespace veldanor::platform
