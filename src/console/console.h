// The console's records: the screen model (TextScreen), the display state
// recorded at start-up (ConsoleState), and the Console that ties them to the
// redirection flags and to the display, keys and standard output (the ports
// of console/ports.h).
// One Console exists for the whole run; tests make their own.
#pragma once

#include <cstdint>
#include <vector>

#include "console/decimal_arithmetic.h"
#include "console/ports.h"

namespace veldanor {

struct ScreenCell {
  std::uint8_t code = ' ';     // character code, shown with its code page 437 glyph
  std::uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

enum class CursorShape : std::uint8_t {
  Underline,  // overwrite mode: the normal cursor
  Block,      // insert mode: the lower half of the cell
};

struct TextScreen {
  int width = 80;                 // W, columns
  int height = 25;                // H, rows; row H is the status row
  std::vector<ScreenCell> cells;  // H x W, row by row
  int cursor_row = 1;             // 1 .. H
  int cursor_column = 1;          // 1 .. W + 1; W + 1 = row full, wrap pending
  int text_top = 1;               // first row of the text area
  int text_bottom = 24;           // last row of the text area, H - 1
  std::uint8_t attribute = 7;     // given to written, cleared and scrolled-in cells
  int foreground = 7;             // 0 .. 31, 16 .. 31 blinking
  int background = 0;             // 0 .. 15
  bool cursor_visible = false;    // shown only while the line editor waits
  CursorShape cursor_shape = CursorShape::Underline;
  // Count of text-area scrolls so far, so that a view can replay them as
  // terminal scrolls instead of redrawing the rows.
  std::uint64_t scroll_count = 0;

  ScreenCell& Cell(int row, int column) { return cells[Index(row, column)]; }
  const ScreenCell& Cell(int row, int column) const { return cells[Index(row, column)]; }

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(column - 1);
  }
};

// The display state recorded at start-up and put back at the end.
struct ConsoleState {
  int width = 80;     // as the terminal reported it (80 when it cannot tell)
  int height = 25;    // likewise, 25
  int start_row = 1;  // cursor position at start-up
  int start_column = 1;
  bool set_up = false;  // first-use flag: the console has touched the display
};

struct Console {
  TextScreen screen;
  ConsoleState state;
  bool stdin_redirected = false;   // standard input is not the console
  bool stdout_redirected = false;  // standard output is not the console
  int stream_column = 1;           // column counter of redirected standard output
  bool key_line_shown = true;      // flipped by Ctrl+T; nothing shows it
  Display* display = nullptr;      // view of the model; nullptr: model alone
  KeySource* keys = nullptr;       // keyboard, or redirected standard input
  OutputStream* output = nullptr;  // standard output
  // The scale of typed decimal numbers: kSoftware when NO87 is set.
  DecimalArithmetic arithmetic = DecimalArithmetic::kHardware;
};

}  // namespace veldanor
