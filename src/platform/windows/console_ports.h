// The thin seam between the Windows console's display and key source and the
// console API itself: the few calls they make, as two interfaces over plain
// records. win32_console.h implements them on a console handle; the tests
// implement them over a recorded buffer and recorded input events, which is
// how what Wine cannot show (cursor sizes, the bell, window changes, keys
// that no terminal sends) is covered. Nothing here includes the system's
// headers, so the display and the key source above it are plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace veldanor::platform::windows {

// One cell of a console screen buffer: the character (UTF-16) and the
// attribute word, whose low byte has the PC's own layout: bits 0-3 the
// foreground, 4-6 the background, 7 the bright background.
struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attributes = 7;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// Where the window stands in the screen buffer; counted from 0 as the
// console counts them.
struct ConsoleGeometry {
  int buffer_width = 0;
  int buffer_height = 0;
  int window_left = 0;
  int window_top = 0;
  int window_width = 0;
  int window_height = 0;
  int cursor_x = 0;  // the cursor in buffer coordinates
  int cursor_y = 0;
  friend bool operator==(const ConsoleGeometry&, const ConsoleGeometry&) = default;
};

// The cursor's size (percent of the cell, filled from the bottom, 1-100) and
// whether it is shown.
struct ConsoleCursor {
  int size = 25;
  bool visible = true;
  friend bool operator==(const ConsoleCursor&, const ConsoleCursor&) = default;
};

// The calls of the display.
class ConsoleOutputPort {
 public:
  virtual ~ConsoleOutputPort() = default;
  // The buffer and window now; std::nullopt when the console cannot tell.
  virtual std::optional<ConsoleGeometry> Geometry() = 0;
  // Writes a rectangle of cells (row by row, width x height) with its
  // top-left corner at buffer column x, row y. False when the console failed.
  virtual bool WriteCells(int x, int y, int width, int height,
                          const std::vector<ConsoleCell>& cells) = 0;
  virtual bool SetCursorPosition(int x, int y) = 0;
  // The cursor's size and visibility now; std::nullopt when the console
  // cannot tell.
  virtual std::optional<ConsoleCursor> Cursor() = 0;
  virtual bool SetCursor(ConsoleCursor cursor) = 0;
  // The console's own bell.
  virtual void Bell() = 0;
};

// One console key event (KEY_EVENT_RECORD), field for field.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan = 0;  // the PC keyboard's scan code (set 1, without the E0 prefix)
  char16_t character = 0;  // the UTF-16 unit the key typed, 0 for none
  std::uint32_t control_state = 0;
  friend bool operator==(const ConsoleKeyEvent&, const ConsoleKeyEvent&) = default;
};

// One record of the console's input buffer, as far as the key source cares.
struct ConsoleInputEvent {
  enum class Kind : std::uint8_t {
    Key,         // key
    BufferSize,  // the screen buffer changed its size
    Other,       // mouse, focus, menu: nothing to the program
  };
  Kind kind = Kind::Other;
  ConsoleKeyEvent key;
};

// The calls of the key source.
class ConsoleInputPort {
 public:
  virtual ~ConsoleInputPort() = default;
  // The oldest record in the input buffer, left there; std::nullopt when the
  // buffer is empty or the console failed (see Failed).
  virtual std::optional<ConsoleInputEvent> Peek() = 0;
  // Takes the oldest record out of the input buffer.
  virtual void Drop() = 0;
  // Throws away every record waiting.
  virtual void DropAll() = 0;
  enum class Wake : std::uint8_t {
    Input,    // a record may be waiting: look again
    Control,  // a console control event (Ctrl+C, Ctrl+Break) woke the wait
    Failed,   // the console is gone
  };
  // Waits until a record is waiting or a control event comes (or a while,
  // after which the buffer is looked at again).
  virtual Wake Wait() = 0;
  // Takes the break that a Ctrl+C or Ctrl+Break control event left, if any.
  virtual bool TakeBreak() = 0;
  // True while a break is waiting to be taken.
  virtual bool BreakWaiting() = 0;
  // True once the console's input could not be read.
  virtual bool Failed() = 0;
};

}  // namespace veldanor::platform::windows
