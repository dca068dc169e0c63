// POSIX standard streams and terminal queries: the buffered standard output,
// the choice of display (stdout, the controlling terminal, or none), the
// window size and the cursor position report.
#include "platform/posix_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "platform/write_all.h"

namespace veldanor::platform {

// ---- Standard output ---------------------------------------------------------

namespace {
constexpr std::size_t kFlushThreshold = 4096;
}

PosixOutputStream::~PosixOutputStream() {
  Flush();
}

void PosixOutputStream::Write(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
  // The threshold is checked only after the append, so it does not cap the buffer: with 4000 bytes
  // held, a write of 100 sends all 4100 in one go.
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void PosixOutputStream::Flush() {
  // EPIPE and the like: the reader is gone, and all later output with it.
  if (!failed_ && !WriteAll(fd_, buffer_, -1)) failed_ = true;
  // Cleared after a failure too, so bytes that could not be written are not kept for a later
  // flush.
  buffer_.clear();
}

// ---- The display ---------------------------------------------------------------

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    // open returns the lowest free descriptor, and the loop goes upwards, so the new one normally
    // is fd itself; only when it landed elsewhere must it be moved by dup2 and the spare closed.
    if (opened < 0 || opened == fd) continue;
    ::dup2(opened, fd);
    ::close(opened);
  }
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

std::unique_ptr<TerminalDisplay> OpenDisplay() {
  if (IsTerminal(1)) return std::make_unique<TerminalDisplay>(1, false);
  if (IsTerminal(0)) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::make_unique<TerminalDisplay>(fd, true);
  }
  return nullptr;
}

// ---- Queries ---------------------------------------------------------------------

TerminalSize QueryTerminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    // Width and height are judged separately: a report of 0 columns and 50 rows gives 80 by 50.
    if (ws.ws_col > 0) size.width = ws.ws_col;
    if (ws.ws_row > 0) size.height = ws.ws_row;
  }
  return size;
}

namespace {

// Finds a reply ESC [ digits ; digits R in bytes. On success the reply is
// cut out of bytes (what remains is typed-ahead input).
std::optional<CursorPosition> TakeReply(std::string& bytes) {
  // Each ESC is tried in turn, so an arrow key typed ahead (ESC [ A, no digits) is passed over. A
  // reply still incomplete leaves bytes untouched, to be scanned again once more have been
  // appended.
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
        // Further digits are consumed but no longer counted once the value reaches 100000, so it
        // stays below 1000000 and cannot overflow.
        if (values[k] < 100000) values[k] = values[k] * 10 + (bytes[i] - '0');
        ++i;
      }
      ok = i > digits && i < bytes.size() && bytes[i] == (k == 0 ? ';' : 'R');
      ++i;
    }
    if (!ok) continue;
    // Here i is one past the R. In "a ESC[12;5R b" without the blanks, start is 1 and i is 8:
    // seven bytes go, "ab" stays, and the position is row 12, column 5.
    bytes.erase(start, i - start);
    return CursorPosition{values[0] < 1 ? 1 : values[0], values[1] < 1 ? 1 : values[1]};
  }
  return std::nullopt;
}

}  // namespace

std::optional<CursorPosition> QueryCursorPosition(int in_fd, int out_fd, int timeout_ms,
                                                  std::string* typed_ahead) {
  if (!WriteAll(out_fd, "\x1b[6n", 0)) return std::nullopt;
  // Fixed once, so neither signals nor a stream of typed keys can lengthen the wait.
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
    char buffer[64];
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    reply = TakeReply(bytes);
  }
  // Done on a timeout as well, when bytes holds everything that was read, including any unfinished
  // reply.
  if (typed_ahead != nullptr) typed_ahead->append(bytes);
  return reply;
}

}  // namespace veldanor::platform
