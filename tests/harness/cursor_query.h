// The cursor position query of the driver programs, which start from
// wherever the terminal's cursor stands: DSR (CSI 6 n) written to the
// terminal, and its report CSI row ; column R read back, with the keys typed
// around it kept. The program itself never waits for the position.
#pragma once

#include <optional>
#include <string>

namespace veldanor::testkit {

struct CursorPosition {
  int row = 1;
  int column = 1;
};

// Asks the terminal where its cursor is (DSR written to out_fd) and reads
// the report from in_fd, waiting at most timeout_ms in all. The terminal
// must be in raw mode (no echo, no line buffering). Bytes read that are not
// part of the report (keys typed ahead) are appended to typed_ahead when
// given, so that the keyboard can still deliver them; nothing after the
// report is read. std::nullopt when no report comes in time.
std::optional<CursorPosition> QueryCursorPosition(int in_fd, int out_fd, int timeout_ms = 200,
                                                  std::string* typed_ahead = nullptr);

}  // namespace veldanor::testkit
