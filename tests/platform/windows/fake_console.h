// A console in memory behind the display's and the key source's ports: a
// screen buffer with a window, a cursor and a bell count, every call
// recorded; and an input buffer of recorded events with control events
// that can be made to come.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/windows/console_ports.h"

namespace veldanor::platform::windows::testkit {

// The place of cell (x, y) in a buffer `width` cells wide.
inline std::size_t Index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

class FakeConsoleOutput final : public ConsoleOutputPort {
 public:
  FakeConsoleOutput(int buffer_width, int buffer_height, int window_left, int window_top,
                    int window_width, int window_height)
      : cells_(Index(0, buffer_height, buffer_width), ConsoleCell{u' ', 7}) {
    geometry_ = {buffer_width, buffer_height, window_left, window_top,
                 window_width, window_height, window_left, window_top};
  }

  std::optional<ConsoleGeometry> Geometry() override {
    if (!geometry_known) return std::nullopt;
    ConsoleGeometry now = geometry_;
    now.cursor_x = cursor_x;
    now.cursor_y = cursor_y;
    return now;
  }
  bool WriteCells(int x, int y, int width, int height,
                  const std::vector<ConsoleCell>& cells) override {
    ++writes;
    last_write = {x, y, width, height};
    if (fail_writes) return false;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        if (x + column >= geometry_.buffer_width || y + row >= geometry_.buffer_height) {
          outside = true;
          continue;
        }
        At(x + column, y + row) = cells[Index(column, row, width)];
      }
    }
    return true;
  }
  bool SetCursorPosition(int x, int y) override {
    cursor_x = x;
    cursor_y = y;
    return true;
  }
  std::optional<ConsoleCursor> Cursor() override { return cursor; }
  bool SetCursor(ConsoleCursor to) override {
    cursor = to;
    cursor_calls.push_back(to);
    return true;
  }
  void Bell() override { ++bells; }

  // The user resizes: a new buffer and window (the cells are kept where
  // they fit).
  void Resize(int buffer_width, int buffer_height, int window_left, int window_top,
              int window_width, int window_height) {
    std::vector<ConsoleCell> kept(Index(0, buffer_height, buffer_width), ConsoleCell{u' ', 7});
    for (int y = 0; y < std::min(buffer_height, geometry_.buffer_height); ++y) {
      for (int x = 0; x < std::min(buffer_width, geometry_.buffer_width); ++x) {
        kept[Index(x, y, buffer_width)] = At(x, y);
      }
    }
    cells_ = std::move(kept);
    geometry_ = {buffer_width, buffer_height, window_left, window_top,
                 window_width, window_height, 0,           0};
  }

  ConsoleCell& At(int x, int y) { return cells_[Index(x, y, geometry_.buffer_width)]; }

  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  int writes = 0;
  Rect last_write;
  bool fail_writes = false;
  bool outside = false;  // a write reached beyond the buffer
  bool geometry_known = true;
  int cursor_x = 0, cursor_y = 0;
  ConsoleCursor cursor{25, true};
  std::vector<ConsoleCursor> cursor_calls;
  int bells = 0;

 private:
  ConsoleGeometry geometry_;
  std::vector<ConsoleCell> cells_;
};

class FakeConsoleInput final : public ConsoleInputPort {
 public:
  std::optional<ConsoleInputEvent> Peek() override {
    if (events.empty()) return std::nullopt;
    return events.front();
  }
  void Drop() override {
    if (!events.empty()) events.pop_front();
  }
  void DropAll() override { events.clear(); }
  Wake Wait() override {
    ++waits;
    // What comes while the program waits: the next control event, else the
    // next batch of events, else the console is gone.
    if (control_events > 0) {
      --control_events;
      break_pending = true;
      return Wake::Control;
    }
    if (!later.empty()) {
      events.insert(events.end(), later.front().begin(), later.front().end());
      later.pop_front();
      return Wake::Input;
    }
    failed = true;
    return Wake::Failed;
  }
  bool TakeBreak() override {
    const bool was = break_pending;
    break_pending = false;
    return was;
  }
  bool BreakWaiting() override { return break_pending; }
  bool Failed() override { return failed; }

  void Key(const ConsoleKeyEvent& key) {
    ConsoleInputEvent event;
    event.kind = ConsoleInputEvent::Kind::Key;
    event.key = key;
    events.push_back(event);
  }
  void Other(ConsoleInputEvent::Kind kind) {
    ConsoleInputEvent event;
    event.kind = kind;
    events.push_back(event);
  }

  std::deque<ConsoleInputEvent> events;
  std::deque<std::vector<ConsoleInputEvent>> later;
  int control_events = 0;
  bool break_pending = false;
  bool failed = false;
  int waits = 0;
};

}  // namespace veldanor::platform::windows::testkit
