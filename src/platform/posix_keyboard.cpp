// The terminal and stream key sources. The terminal source waits in poll()
// on the terminal and on the signal wake-up pipe together, so a signal (a
// resize, a resume, SIGINT) is acted on at once in the program's own flow.
#include "platform/posix_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/wakeup.h"

namespace veldanor::platform {
namespace {

// Set by the SIGINT handler; the next ReadKey returns the break key.
volatile sig_atomic_t break_pending = 0;

void OnInterrupt(int) {
  break_pending = 1;
  WakeFromSignal();
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint8_t EraseCharacter(int fd) {
  struct termios settings;
  if (tcgetattr(fd, &settings) != 0) return 127;
  const cc_t erase = settings.c_cc[VERASE];
  if (erase == _POSIX_VDISABLE || erase == 0) return 127;
  return static_cast<std::uint8_t>(erase);
}

// True when fd can be read without waiting.
bool Readable(int fd) {
  struct pollfd poll_fd = {fd, POLLIN, 0};
  return poll(&poll_fd, 1, 0) > 0;
}

}  // namespace

// ==== The keyboard terminal ====

TerminalKeySource::TerminalKeySource(int fd, std::string_view typed_ahead,
                                     std::function<void()> on_wake_up, KeyDecoder::Setup decoding)
    : fd_(fd), decoder_(EraseCharacter(fd), decoding), on_wake_up_(std::move(on_wake_up)) {
  if (!typed_ahead.empty()) {
    decoder_.Feed(typed_ahead);
    last_byte_ms_ = NowMs();
  }
  WakeupReadFd();  // the pipe must exist before the handler can write to it
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait must see the signal
  handler_installed_ = sigaction(SIGINT, &action, &previous_sigint_) == 0;
  break_pending = 0;
}

TerminalKeySource::~TerminalKeySource() {
  if (handler_installed_) sigaction(SIGINT, &previous_sigint_, nullptr);
}

bool TerminalKeySource::ReadAvailable() {
  std::uint8_t bytes[256];
  for (;;) {
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.Feed(bytes, static_cast<std::size_t>(count));
      last_byte_ms_ = NowMs();
      return true;
    }
    if (count < 0 && errno == EINTR) return true;  // the caller looks at the flags first
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of file (hang-up) or a read error: no more keys.
    decoder_.Timeout();
    return false;
  }
}

void TerminalKeySource::SettleIfQuiet() {
  if (decoder_.Incomplete() && NowMs() - last_byte_ms_ >= kEscapeTimeoutMs) decoder_.Timeout();
}

bool TerminalKeySource::KeyWaiting() {
  if (break_pending || decoder_.HasKey()) return true;
  if (ended_) return false;
  SettleIfQuiet();
  if (!decoder_.HasKey() && Readable(fd_) && !ReadAvailable()) ended_ = true;
  return break_pending || decoder_.HasKey();
}

std::optional<Key> TerminalKeySource::ReadKey() {
  for (;;) {
    if (break_pending) {
      break_pending = 0;
      return kBreakKey;
    }
    if (decoder_.HasKey()) return decoder_.PopKey();
    if (ended_) return std::nullopt;
    SettleIfQuiet();
    if (decoder_.HasKey()) continue;

    int timeout = -1;
    if (decoder_.Incomplete()) {
      const long long left = last_byte_ms_ + kEscapeTimeoutMs - NowMs();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    const int wake_fd = WakeupReadFd();
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      decoder_.Timeout();
      continue;
    }
    if (ready == 0) {
      decoder_.Timeout();
      continue;
    }
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) {
      DrainWakeups();
      if (on_wake_up_) on_wake_up_();
    }
    if (fds[0].revents & POLLNVAL) {
      ended_ = true;
    } else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadAvailable()) {
      ended_ = true;
    }
  }
}

void TerminalKeySource::DiscardKeys() {
  // Bounded, so that a terminal that never stops sending cannot hold us here.
  for (int round = 0; round < 1000 && !ended_ && Readable(fd_); ++round) {
    if (!ReadAvailable()) ended_ = true;
  }
  decoder_.Reset();
  break_pending = 0;
}

// ==== Redirected standard input ====

bool StreamKeySource::Fill(bool wait) {
  if (ended_) return false;
  if (!wait && !Readable(fd_)) return false;
  for (;;) {
    const ssize_t count = read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return false;
      struct pollfd poll_fd = {fd_, POLLIN, 0};
      poll(&poll_fd, 1, -1);
      continue;
    }
    ended_ = true;
    return false;
  }
}

bool StreamKeySource::KeyWaiting() {
  return next_ < end_ || Fill(false);
}

std::optional<Key> StreamKeySource::ReadKey() {
  if (next_ == end_ && !Fill(true)) return std::nullopt;
  const std::uint8_t byte = buffer_[next_++];
  return Key{byte == 0 ? std::uint8_t{254} : byte, 0};
}

void StreamKeySource::DiscardKeys() {
  // Only what has been read ahead; the stream itself is not the keyboard.
  next_ = end_ = 0;
}

}  // namespace veldanor::platform
