#include "platform/windows/console_display.h"

#include <algorithm>
#include <new>

#include "terminal/code_page_437.h"
#include "terminal/view_window.h"

namespace veldanor::platform::windows {

ConsoleCell CellFor(ScreenCell cell) {
  // Every glyph of code page 437 lies in the Basic Multilingual Plane.
  return {static_cast<char16_t>(Cp437ToUnicode(cell.code)),
          static_cast<std::uint16_t>(cell.attribute & 0x7F)};
}

ConsoleStartUp StartUpFromGeometry(const std::optional<ConsoleGeometry>& geometry) {
  ConsoleStartUp start;
  if (!geometry || geometry->window_width < 1 || geometry->window_height < 1) return start;
  start.width = geometry->window_width;
  start.height = geometry->window_height;
  start.cursor_row = std::clamp(geometry->cursor_y - geometry->window_top + 1, 1, start.height);
  start.cursor_column = std::clamp(geometry->cursor_x - geometry->window_left + 1, 1, start.width);
  return start;
}

ConsoleDisplay::ConsoleDisplay(ConsoleOutputPort& port)
    : port_(port), geometry_(port.Geometry()), start_cursor_(port.Cursor()) {}

void ConsoleDisplay::Place(const TextScreen& screen) {
  if (const std::optional<ConsoleGeometry> now = port_.Geometry(); now) geometry_ = now;
  int window_width = screen.width, window_height = screen.height;
  int buffer_width = screen.width, buffer_height = screen.height;
  int left = 0, top = 0;
  if (geometry_) {
    window_width = geometry_->window_width;
    window_height = geometry_->window_height;
    buffer_width = geometry_->buffer_width;
    buffer_height = geometry_->buffer_height;
    left = geometry_->window_left;
    top = geometry_->window_top;
  }
  view_width_ = std::max(1, std::min({screen.width, window_width, buffer_width}));
  view_height_ = std::max(1, std::min({screen.height, window_height, buffer_height}));
  origin_x_ = std::clamp(left, 0, std::max(0, buffer_width - view_width_));
  origin_y_ = std::clamp(top, 0, std::max(0, buffer_height - view_height_));
  view_top_ = 1;
  shadow_.clear();
  cursor_sent_.reset();
  cursor_x_ = cursor_y_ = -1;
  placed_ = true;
}

// The rows of the model that the view shows: all of them, or, in a smaller
// window, a run that holds the cursor's row and moves only as far as it must.
void ConsoleDisplay::PlaceView(const TextScreen& screen) {
  view_top_ = ViewTopFor(view_top_, view_height_, screen);
}

// One rectangle from the first to the last row, and the first to the last
// column, that differ from what the console shows.
void ConsoleDisplay::DrawCells(const TextScreen& screen) {
  const std::size_t width = static_cast<std::size_t>(view_width_);
  std::vector<ConsoleCell> want(width * static_cast<std::size_t>(view_height_));
  for (int row = 0; row < view_height_; ++row) {
    for (int column = 0; column < view_width_; ++column) {
      want[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)] =
          CellFor(screen.Cell(view_top_ + row, column + 1));
    }
  }
  int first_row = view_height_, last_row = -1, first_column = view_width_, last_column = -1;
  for (int row = 0; row < view_height_; ++row) {
    for (int column = 0; column < view_width_; ++column) {
      const std::size_t at =
          static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column);
      if (!shadow_.empty() && shadow_[at] == want[at]) continue;
      first_row = std::min(first_row, row);
      last_row = std::max(last_row, row);
      first_column = std::min(first_column, column);
      last_column = std::max(last_column, column);
    }
  }
  if (last_row < 0) return;
  const int rect_width = last_column - first_column + 1;
  const int rect_height = last_row - first_row + 1;
  std::vector<ConsoleCell> rect;
  rect.reserve(static_cast<std::size_t>(rect_width) * static_cast<std::size_t>(rect_height));
  for (int row = first_row; row <= last_row; ++row) {
    const auto begin =
        want.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * width +
                                                   static_cast<std::size_t>(first_column));
    rect.insert(rect.end(), begin, begin + rect_width);
  }
  if (port_.WriteCells(origin_x_ + first_column, origin_y_ + first_row, rect_width, rect_height,
                       rect)) {
    shadow_ = std::move(want);
  } else {
    shadow_.clear();  // not known: everything is written again next time
  }
}

void ConsoleDisplay::DrawCursor(const TextScreen& screen) {
  const int size =
      screen.cursor_shape == CursorShape::Block ? kBlockCursorSize : kUnderlineCursorSize;
  // Hidden, the cursor keeps the size it has; shown, it takes its shape's.
  const ConsoleCursor want{screen.cursor_visible || !cursor_sent_ ? size : cursor_sent_->size,
                           screen.cursor_visible};
  const bool hide_first = !want.visible && cursor_sent_ != want;
  if (hide_first) cursor_sent_ = port_.SetCursor(want) ? std::optional(want) : std::nullopt;
  // While the row is full (column W + 1) the cursor stands in column W; in a
  // view cut at the right edge, at most in its last column.
  const int x = origin_x_ + std::clamp(screen.cursor_column, 1, view_width_) - 1;
  const int y = origin_y_ + std::clamp(screen.cursor_row, 1, screen.height) - view_top_;
  if (x != cursor_x_ || y != cursor_y_) {
    if (port_.SetCursorPosition(x, y)) {
      cursor_x_ = x;
      cursor_y_ = y;
    } else {
      cursor_x_ = cursor_y_ = -1;
    }
  }
  if (!hide_first && cursor_sent_ != want) {
    cursor_sent_ = port_.SetCursor(want) ? std::optional(want) : std::nullopt;
  }
}

void ConsoleDisplay::Show(const TextScreen& screen) {
  if (screen.cells.empty()) return;  // not set up yet
  if (!placed_) Place(screen);
  drawn_ = true;
  PlaceView(screen);
  DrawCells(screen);
  DrawCursor(screen);
}

void ConsoleDisplay::Repaint(const TextScreen& screen) {
  placed_ = false;
  Show(screen);
}

void ConsoleDisplay::Beep() {
  port_.Bell();
}

void ConsoleDisplay::Restore() {
  if (!drawn_) return;
  if (start_cursor_) port_.SetCursor(*start_cursor_);
  cursor_sent_.reset();
}

ConsoleDisplayGuard::ConsoleDisplayGuard(Console& console, ConsoleDisplay* display,
                                         bool& memory_failed)
    : console_(console), display_(display), memory_failed_(memory_failed) {
  console_.display = display_;
}

ConsoleDisplayGuard::~ConsoleDisplayGuard() {
  if (display_ != nullptr && console_.state.set_up) {
    if (!memory_failed_) {
      try {
        display_->Show(console_.screen);
      } catch (const std::bad_alloc&) {
        memory_failed_ = true;
      }
    }
    display_->Restore();
  }
  console_.display = nullptr;
}

}  // namespace veldanor::platform::windows
