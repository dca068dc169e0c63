// Draws the screen model on a terminal file descriptor, sending only what
// changed since the last Show (the bytes are the renderer's:
// screen_renderer.h; the first update of a run erases the screen first).
// Created by start-up; the console reaches it through the Display interface
// (FlushDisplay).
#include "platform/posix/terminal_display.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "platform/posix/signal_state.h"
#include "platform/posix/write_all.h"

namespace veldanor::platform {
namespace {

// True when the terminal on fd passes CR and LF unchanged (no output
// processing), or fd is not a terminal at all.
bool RawOutput(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return true;
  return (settings.c_oflag & OPOST) == 0;
}

}  // namespace

// ---- TerminalDisplay ---------------------------------------------------------

TerminalDisplay::TerminalDisplay(int fd, bool owns_fd, TerminalProfile profile)
    : fd_(fd),
      owns_fd_(owns_fd),
      replies_(profile.replies),
      renderer_(profile.family, profile.glyphs, RawOutput(fd)) {}

TerminalDisplay::~TerminalDisplay() {
  Restore();
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

// Waits as long as the terminal takes (a descriptor that another program
// left non-blocking makes a stalled terminal look like a full one). Bytes
// that could not all be written leave the terminal unknown, so the next
// update draws everything again; a terminal that is gone just stops showing.
void TerminalDisplay::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  if (!WriteAll(fd_, bytes, -1)) renderer_.Invalidate();
  bytes_written_ += bytes.size();
}

// The terminal's current size, so that a terminal made smaller than the
// model shows a clean view of it; and the cursor style to put back, once the
// terminal has told it (the answer comes among the keys, after the first
// updates).
void TerminalDisplay::FollowTerminal() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0) {
    renderer_.SetTerminalSize(size.ws_col, size.ws_row);
    PublishShownSize(size.ws_col, size.ws_row);
  }
  if (replies_ != nullptr && replies_->cursor_style >= 0) {
    renderer_.SetCursorStyleToRestore(replies_->cursor_style);
  }
}

// Whether the update about to go out carries scrolls of the model. An update
// that sends nothing leaves the last one's answer.
void TerminalDisplay::NoteScrolls(const TextScreen& screen, const std::string& update) {
  if (update.empty()) return;
  last_update_scrolled_ = screen.scroll_count != scroll_count_sent_;
  scroll_count_sent_ = screen.scroll_count;
}

void TerminalDisplay::Show(const TextScreen& screen) {
  Update(screen, /*everything=*/false);
}

void TerminalDisplay::Repaint(const TextScreen& screen) {
  Update(screen, /*everything=*/true);
}

// The put-back bytes for a signal are published before the update is sent:
// a signal that arrives while the terminal takes the update (the first one
// switches it over) finds them ready.
void TerminalDisplay::Update(const TextScreen& screen, bool everything) {
  FollowTerminal();
  std::string update = std::move(pending_);
  pending_.clear();
  update += everything ? renderer_.RenderAll(screen) : renderer_.Render(screen);
  last_screen_ = &screen;
  NoteScrolls(screen, update);
  PublishPutBack();
  Send(update);
}

// The changes of the screen made before the bell are rendered first, so
// that the bell keeps its place among them. A long run of bells without an
// update in between is sent on its own now and then.
void TerminalDisplay::Beep() {
  if (last_screen_ != nullptr && renderer_.entered())
    renderer_.RenderCells(*last_screen_, pending_);
  pending_ += '\a';
  if (pending_.size() >= 4096) {
    PublishPutBack();
    Send(std::exchange(pending_, std::string()));
  }
}

// The put-back is written first and withdrawn from the signal handlers
// after: a signal in between writes the same bytes again, which changes
// nothing.
void TerminalDisplay::Restore() {
  if (!renderer_.entered()) {
    Send(std::exchange(pending_, std::string()));
    return;
  }
  FollowTerminal();
  Send(std::exchange(pending_, std::string()) + renderer_.PutBackBytes());
  ReachHandOver(HandOver::kPutBackBytesWritten);
  WithdrawPutBackBytes(this);
  renderer_.Forget();
  last_screen_ = nullptr;
}

void TerminalDisplay::PublishPutBack() {
  PublishPutBackBytes(this, fd_, renderer_.SignalPutBackBytes());
}

void WriteTerminalPutBackForSignal(int fd) {
  WritePutBackBytes(fd);
}

void WriteTerminalPutBackForSignal() {
  WritePutBackBytes();
}

}  // namespace veldanor::platform
