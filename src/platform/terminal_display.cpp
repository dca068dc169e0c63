// Draws the screen model on a VT/xterm-compatible terminal, sending only what
// changed since the last Show. Created by the run-time frame; the console
// reaches it through the Display interface (FlushDisplay).
//
// Every sequence this file sends (ESC = 0x1B, CSI = ESC [):
//   CSI ? 7 l        DECAWM off: no autowrap while the model is drawn, so the
//                    last column is written like any other and the cursor
//                    stays on it. Wrapping is the model's alone.
//   CSI ? 7 h        DECAWM on again (Restore).
//   CSI t ; b r      DECSTBM: scroll region = the text area rows t..b, so a
//                    scroll never touches the status row. Moves the cursor.
//   CSI r            DECSTBM reset to the whole screen (Restore).
//   CSI n S          SU: scrolls the region up n rows, replaying the model's
//                    scrolls; the rows that come in are then written out.
//   CSI r ; c H      CUP: absolute cursor placement.
//   CSI ... m        SGR: 0 reset; 5 / 25 blink on / off (foreground 16-31);
//                    30-37 / 90-97 dark / bright foreground; 40-47
//                    background. Every cell carries its own colours; PC 0 is
//                    SGR 30 / 40, never the terminal's default colours.
//   CSI ? 25 l / h   DECTCEM: cursor hidden / shown.
//   CSI 3 SP q       DECSCUSR blinking underline (overwrite mode).
//   CSI 1 SP q       DECSCUSR blinking block (insert mode).
//   CSI 0 SP q       DECSCUSR the terminal's default shape (Restore).
//   BEL              the bell.
//   CAN              cancels a sequence cut short, before the restore bytes
//                    that a signal handler writes.
// Cells are sent as the UTF-8 of their code page 437 glyph; no control byte
// ever comes from a cell. No erase sequence is used: blanks are written as
// spaces in their own colours, so no terminal's background-colour erase
// matters.
#include "platform/terminal_display.h"

#include <unistd.h>

#include <algorithm>

#include "platform/code_page_437.h"
#include "platform/signal_state.h"
#include "platform/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kResetScrollRegion = "\x1b[r";
constexpr std::string_view kSgrReset = "\x1b[0m";
constexpr std::string_view kCursorHide = "\x1b[?25l";
constexpr std::string_view kCursorShow = "\x1b[?25h";
constexpr std::string_view kCursorUnderline = "\x1b[3 q";
constexpr std::string_view kCursorBlock = "\x1b[1 q";
constexpr std::string_view kCursorDefault = "\x1b[0 q";
constexpr char kCancel = '\x18';

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

// SGR parameter of a PC foreground colour 0-15 and background colour 0-7.
int ForegroundSgr(int pc) {
  const int ansi = kPcToAnsiColor[static_cast<std::size_t>(pc & 15)];
  return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}
int BackgroundSgr(int pc) {
  const int ansi = kPcToAnsiColor[static_cast<std::size_t>(pc & 7)];
  return 40 + ansi;
}

std::uint32_t Packed(const ScreenCell& cell) {
  return std::uint32_t{cell.code} | std::uint32_t{cell.attribute} << 8;
}

}  // namespace

// ---- ScreenRenderer ----------------------------------------------------------

void ScreenRenderer::Forget() {
  entered_ = false;
  shadow_.clear();
  width_ = height_ = 0;
  region_top_ = region_bottom_ = 0;
  attribute_ = -1;
  row_ = column_ = 0;
  visible_ = -1;
  shape_ = -1;
}

std::string ScreenRenderer::RenderAll(const TextScreen& screen) {
  Forget();
  return Render(screen);
}

std::string ScreenRenderer::Render(const TextScreen& screen) {
  std::string out;
  // A model that has not been set up yet (no cells) shows nothing: the
  // terminal keeps what it has until the console's first use.
  if (screen.width < 1 || screen.height < 1 ||
      screen.cells.size() !=
          static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height)) {
    return out;
  }
  if (!entered_ || screen.width != width_ || screen.height != height_ ||
      screen.cells.size() != shadow_.size()) {
    Enter(screen, out);
  } else if (screen.text_bottom > screen.text_top &&
             (region_top_ != screen.text_top || region_bottom_ != screen.text_bottom)) {
    Enter(screen, out);
  }
  ReplayScrolls(screen, out);
  DrawCells(screen, out);
  DrawCursor(screen, out);
  return out;
}

// Sets the modes and forgets the shadow, so that everything is drawn.
void ScreenRenderer::Enter(const TextScreen& screen, std::string& out) {
  out += kAutowrapOff;
  width_ = screen.width;
  height_ = screen.height;
  shadow_.assign(screen.cells.size(), kUnknown);
  attribute_ = -1;
  visible_ = -1;
  // A region of one row cannot be set; a one-row text area is redrawn instead.
  if (screen.text_bottom > screen.text_top) {
    out += "\x1b[";
    AppendNumber(out, screen.text_top);
    out += ';';
    AppendNumber(out, screen.text_bottom);
    out += 'r';
    region_top_ = screen.text_top;
    region_bottom_ = screen.text_bottom;
  } else if (region_top_ != 0) {
    out += kResetScrollRegion;
    region_top_ = region_bottom_ = 0;
  }
  row_ = column_ = 0;  // DECSTBM homes the cursor
  scroll_count_ = screen.scroll_count;
  entered_ = true;
}

// The model scrolled its text area n times since the last call: scroll the
// terminal's region as well and move the shadow with it, so that only the
// rows that came in are written (in their own colours) by DrawCells.
void ScreenRenderer::ReplayScrolls(const TextScreen& screen, std::string& out) {
  const std::uint64_t pending = screen.scroll_count - scroll_count_;
  scroll_count_ = screen.scroll_count;
  if (pending == 0 || region_top_ == 0) return;
  const int rows = region_bottom_ - region_top_ + 1;
  const auto w = static_cast<std::size_t>(width_);
  auto row_start = [&](int row) {
    return shadow_.begin() + static_cast<std::ptrdiff_t>(w) * (row - 1);
  };
  if (pending >= static_cast<std::uint64_t>(rows)) {
    std::fill(row_start(region_top_), row_start(region_bottom_ + 1), kUnknown);
    return;
  }
  const int n = static_cast<int>(pending);
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += 'S';
  std::copy(row_start(region_top_ + n), row_start(region_bottom_ + 1), row_start(region_top_));
  std::fill(row_start(region_bottom_ - n + 1), row_start(region_bottom_ + 1), kUnknown);
}

void ScreenRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  AppendCup(out, row, column);
  row_ = row;
  column_ = column;
}

void ScreenRenderer::SetAttribute(std::uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  const int fg = attribute & 15, bg = (attribute >> 4) & 7;
  const bool blink = (attribute & 128) != 0;
  out += "\x1b[";
  if (attribute_ < 0) {
    out += blink ? "0;5;" : "0;";
    AppendNumber(out, ForegroundSgr(fg));
    out += ';';
    AppendNumber(out, BackgroundSgr(bg));
  } else {
    bool first = true;
    auto parameter = [&](int value) {
      if (!first) out += ';';
      AppendNumber(out, value);
      first = false;
    };
    if (((attribute_ & 128) != 0) != blink) parameter(blink ? 5 : 25);
    if ((attribute_ & 15) != fg) parameter(ForegroundSgr(fg));
    if (((attribute_ >> 4) & 7) != bg) parameter(BackgroundSgr(bg));
  }
  out += 'm';
  attribute_ = attribute;
}

void ScreenRenderer::DrawCells(const TextScreen& screen, std::string& out) {
  for (int row = 1; row <= height_; ++row) {
    const std::size_t base = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_);
    for (int column = 1; column <= width_; ++column) {
      const std::size_t i = base + static_cast<std::size_t>(column - 1);
      const std::uint32_t want = Packed(screen.cells[i]);
      if (shadow_[i] == want) continue;
      // A short run of unchanged cells in the colour already set is cheaper
      // to write again than a cursor placement.
      if (row == row_ && column_ >= 1 && column_ < column && column - column_ <= 4) {
        bool cheap = true;
        for (int c = column_; c < column && cheap; ++c) {
          const ScreenCell& cell = screen.cells[base + static_cast<std::size_t>(c - 1)];
          cheap = cell.attribute == attribute_ && cell.code >= 32 && cell.code < 127;
        }
        if (cheap) {
          for (int c = column_; c < column; ++c) {
            out += static_cast<char>(screen.cells[base + static_cast<std::size_t>(c - 1)].code);
          }
          column_ = column;
        }
      }
      MoveTo(row, column, out);
      SetAttribute(screen.cells[i].attribute, out);
      out += Cp437ToUtf8(screen.cells[i].code);
      shadow_[i] = want;
      // With autowrap off the cursor stays on the last column; it is placed
      // afresh rather than trusted there.
      if (column == width_) {
        row_ = column_ = 0;
      } else {
        ++column_;
      }
    }
  }
}

void ScreenRenderer::DrawCursor(const TextScreen& screen, std::string& out) {
  // While the row is full (column W + 1) the cursor stands in column W.
  last_row_ = std::clamp(screen.cursor_row, 1, height_);
  last_column_ = std::clamp(screen.cursor_column, 1, width_);
  MoveTo(last_row_, last_column_, out);
  const int shape = static_cast<int>(screen.cursor_shape);
  if (screen.cursor_visible && shape_ != shape) {
    out += screen.cursor_shape == CursorShape::Block ? kCursorBlock : kCursorUnderline;
    shape_ = shape;
  }
  const int visible = screen.cursor_visible ? 1 : 0;
  if (visible_ != visible) {
    out += screen.cursor_visible ? kCursorShow : kCursorHide;
    visible_ = visible;
  }
}

std::string ScreenRenderer::RestoreBytes() const {
  std::string out;
  if (!entered_) return out;
  out += kResetScrollRegion;
  out += kSgrReset;
  out += kAutowrapOn;
  out += kCursorDefault;
  out += kCursorShow;
  AppendCup(out, last_row_, last_column_);
  return out;
}

// ---- TerminalDisplay ---------------------------------------------------------

TerminalDisplay::TerminalDisplay(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}

TerminalDisplay::~TerminalDisplay() {
  Restore();
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

void TerminalDisplay::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  WriteAll(fd_, bytes, 1000);  // a terminal that is gone just stops showing
  bytes_written_ += bytes.size();
}

// The put-back bytes for a signal are published before the update is sent:
// a signal that arrives while the terminal takes the update (the first one
// switches it over) finds them ready.
void TerminalDisplay::Show(const TextScreen& screen) {
  const std::string update = renderer_.Render(screen);
  PublishRestoreBytes();
  Send(update);
}

void TerminalDisplay::Repaint(const TextScreen& screen) {
  const std::string update = renderer_.RenderAll(screen);
  PublishRestoreBytes();
  Send(update);
}

void TerminalDisplay::Beep() {
  Send("\a");
}

// The put-back is written first and withdrawn from the signal handlers
// after: a signal in between writes the same bytes again, which changes
// nothing.
void TerminalDisplay::Restore() {
  if (!renderer_.entered()) return;
  Send(renderer_.RestoreBytes());
  ReachHandOver(HandOver::kPutBackBytesWritten);
  WithdrawPutBackBytes(this);
  renderer_.Forget();
}

// For the signal handlers: CAN first, to cancel a sequence cut short.
void TerminalDisplay::PublishRestoreBytes() {
  const std::string bytes = renderer_.RestoreBytes();
  PublishPutBackBytes(this, fd_, bytes.empty() ? std::string() : kCancel + bytes);
}

void WriteTerminalRestoreBytesForSignal(int fd) {
  WritePutBackBytes(fd);
}

void WriteTerminalRestoreBytesForSignal() {
  WritePutBackBytes();
}

}  // namespace veldanor::platform
