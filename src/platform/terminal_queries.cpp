// The terminal's size, its cursor style and its cursor position report.
// What is asked and what comes back:
//
//   TIOCGWINSZ       ioctl on the display's descriptor: columns and rows
//   DCS $ q SP q ST  DECRQSS, written to the display: which DECSCUSR style
//                    is the cursor? (DCS = ESC P, ST = ESC \)
//   DCS 1 $ r n SP q ST  the answer, read among the keys: style n
//   CSI 6 n          DSR, written to the display: where is the cursor?
//   CSI r ; c R      CPR, read among the keys: row r, column c (1-based);
//                    keys typed meanwhile may come before or after it and
//                    are kept for the keyboard
//
// A terminal answers in the order it was asked, so once the position report
// has come no style report is still on its way. The answers are read by the
// key decoder whenever they arrive (start-up does not wait for them: the
// program's first screen operation places the cursor itself); the driver
// programs of the tests wait for the position with QueryCursorPosition.
#include "platform/terminal_queries.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/raw_mode.h"
#include "platform/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::string_view kCursorPositionRequest = "\x1b[6n";
constexpr std::string_view kCursorStyleRequest = "\x1bP$q q\x1b\\";

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

void SendStartUpQueries(int in_fd, int out_fd, TerminalFamily family, TerminalReplies& replies) {
  // Only the style is of use; the position report that follows tells that
  // no style report is coming any more.
  if (!ReportsCursorStyle(family) || !SameTerminal(in_fd, out_fd)) return;
  std::string questions(kCursorStyleRequest);
  questions += kCursorPositionRequest;
  replies.style_expected = replies.position_expected = WriteAll(out_fd, questions, -1);
  replies.asked_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
}

TerminalSize QueryTerminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) size.width = ws.ws_col;
    if (ws.ws_row > 0) size.height = ws.ws_row;
  }
  return size;
}

namespace {

// Finds a reply ESC [ digits ; digits R in bytes. On success the reply is
// cut out of bytes (what remains is typed-ahead input).
std::optional<CursorPosition> TakeReply(std::string& bytes) {
  for (std::size_t start = bytes.find('\x1b'); start != std::string::npos;
       start = bytes.find('\x1b', start + 1)) {
    std::size_t i = start + 1;
    if (i >= bytes.size() || bytes[i] != '[') continue;
    ++i;
    int values[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      const std::size_t digits = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
        if (values[k] < 100000) values[k] = values[k] * 10 + (bytes[i] - '0');
        ++i;
      }
      ok = i > digits && i < bytes.size() && bytes[i] == (k == 0 ? ';' : 'R');
      ++i;
    }
    if (!ok) continue;
    bytes.erase(start, i - start);
    return CursorPosition{values[0] < 1 ? 1 : values[0], values[1] < 1 ? 1 : values[1]};
  }
  return std::nullopt;
}

}  // namespace

std::optional<CursorPosition> QueryCursorPosition(int in_fd, int out_fd, int timeout_ms,
                                                  std::string* typed_ahead) {
  if (!WriteAll(out_fd, kCursorPositionRequest, 0)) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string bytes;
  std::optional<CursorPosition> reply;
  while (!reply) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // One byte at a time, so that nothing after the reply is taken.
    std::uint8_t byte;
    const ssize_t n = ReadTypedKeys(in_fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes += static_cast<char>(byte);
    reply = TakeReply(bytes);
  }
  if (typed_ahead != nullptr) typed_ahead->append(bytes);
  return reply;
}

}  // namespace veldanor::platform
