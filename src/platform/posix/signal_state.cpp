// The signal-state record and the display's put-back bytes in it.
#include "platform/posix/signal_state.h"

#include <errno.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/write_all.h"

namespace veldanor::platform {

SignalState signal_state;
void (*hand_over_probe)(HandOver) = nullptr;

// Two buffers: the one not published is filled, then published with one
// atomic store, so that a handler never sees a half-written buffer.
void PublishPutBackBytes(const void* owner, int fd, std::string_view bytes) {
  if (bytes.empty()) {
    signal_state.put_back_owner.store(owner);
    signal_state.put_back_index.store(-1);
    return;
  }
  const int next = signal_state.put_back_index.load() == 0 ? 1 : 0;
  PutBackBuffer& buffer = signal_state.put_back[next];
  buffer.size = std::min(bytes.size(), sizeof buffer.bytes);
  std::memcpy(buffer.bytes, bytes.data(), buffer.size);
  signal_state.put_back_fd.store(fd);
  signal_state.put_back_owner.store(owner);
  signal_state.put_back_index.store(next);
}

void WithdrawPutBackBytes(const void* owner) {
  const void* expected = owner;
  if (signal_state.put_back_owner.compare_exchange_strong(expected, nullptr)) {
    signal_state.put_back_index.store(-1);
  }
}

namespace {

// How long a handler waits for a stalled terminal to take the put-back.
constexpr int kPutBackWaitMs = 2000;

}  // namespace

namespace {

unsigned PackedSize(unsigned columns, unsigned rows) {
  return (columns & 0xFFFF) << 16 | (rows & 0xFFFF);
}

}  // namespace

void PublishShownSize(int columns, int rows) {
  signal_state.shown_size.store(
      PackedSize(static_cast<unsigned>(columns), static_cast<unsigned>(rows)));
}

bool ShownSizeChanged() noexcept {
  const unsigned shown = signal_state.shown_size.load();
  const int fd = signal_state.put_back_fd.load();
  if (shown == 0 || fd < 0) return false;
  const int saved_errno = errno;
  winsize size{};
  const bool changed =
      ioctl(fd, TIOCGWINSZ, &size) == 0 && PackedSize(size.ws_col, size.ws_row) != shown;
  errno = saved_errno;
  return changed;
}

void WritePutBackBytes(int fd) noexcept {
  const int index = signal_state.put_back_index.load();
  if (fd < 0) fd = signal_state.put_back_fd.load();
  if (index < 0 || fd < 0) return;
  const int saved_errno = errno;  // the interrupted code may be reading it
  const PutBackBuffer& buffer = signal_state.put_back[index];
  // A stalled terminal gets a while to take them (not for ever: the signal
  // is ending or stopping the process), so that they are not dropped.
  WriteAll(fd, std::string_view(buffer.bytes, buffer.size), kPutBackWaitMs);
  errno = saved_errno;
}

}  // namespace veldanor::platform
