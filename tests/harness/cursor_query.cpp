// The driver programs' cursor position query: the request, then the
// terminal's bytes one at a time until the report is among them.
#include "harness/cursor_query.h"

#include <errno.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/posix/raw_mode.h"
#include "platform/posix/write_all.h"

namespace veldanor::testkit {

namespace {

constexpr std::string_view kCursorPositionRequest = "\x1b[6n";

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
  if (!platform::WriteAll(out_fd, kCursorPositionRequest, 0)) return std::nullopt;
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
    const ssize_t n = platform::ReadTypedKeys(in_fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes += static_cast<char>(byte);
    reply = TakeReply(bytes);
  }
  if (typed_ahead != nullptr) typed_ahead->append(bytes);
  return reply;
}

}  // namespace veldanor::testkit
