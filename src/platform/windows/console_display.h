// The screen model shown in a Windows console. The cells are written as
// they are, with their PC attributes (the console's attribute word has the
// PC's own layout) and the code page 437 glyph of each code as its Unicode
// character, one rectangle per update that holds every cell that changed.
// The cursor is placed, shown and hidden, and sized for overwrite (an
// underline) and insert (the lower half of the cell).
//
// The screen lies in the console's screen buffer where the window was at
// start-up, and keeps the size it took then. When the buffer changes its
// size (a window made smaller or larger) the screen is drawn again at the
// window's place: a window smaller than the screen shows the rows that hold
// the cursor, cut at the right edge, as a terminal does; made large enough
// again, it shows the whole screen. Start-up makes the display on the
// console (win32_console.h gives the port); the tests give it a recorded
// buffer.
#pragma once

#include <optional>
#include <vector>

#include "console/console.h"
#include "console/ports.h"
#include "platform/windows/console_ports.h"

namespace veldanor::platform::windows {

// The console cell that shows a model cell: the glyph of its code, its
// attribute. Blinking (bit 7) has no attribute in a console and is left
// out: the cell keeps its colours.
ConsoleCell CellFor(ScreenCell cell);

// The cursor sizes (percent of the cell) of the two shapes: one scan line of
// eight in overwrite mode, the lower half in insert mode.
inline constexpr int kUnderlineCursorSize = 13;
inline constexpr int kBlockCursorSize = 50;

// The display state that start-up records from the console: the window's
// size and the cursor's place in it (counted from 1), or nothing where the
// console cannot tell.
struct ConsoleStartUp {
  int width = 0;
  int height = 0;
  int cursor_row = 1;
  int cursor_column = 1;
};
ConsoleStartUp StartUpFromGeometry(const std::optional<ConsoleGeometry>& geometry);

class ConsoleDisplay final : public Display {
 public:
  // Takes the window's place and the cursor as they are now: the screen is
  // drawn there, and Restore puts this cursor's size and visibility back.
  explicit ConsoleDisplay(ConsoleOutputPort& port);

  void Show(const TextScreen& screen) override;
  // After the buffer changed its size: takes the window's place anew and
  // draws everything.
  void Repaint(const TextScreen& screen) override;
  void Beep() override;

  // The cursor's size and visibility as at start-up; it stays where the last
  // Show put it. Does nothing when nothing was drawn.
  void Restore();

 private:
  // Takes the window's place and size (the last known ones when the console
  // cannot tell) and forgets what the console shows.
  void Place(const TextScreen& screen);
  void PlaceView(const TextScreen& screen);
  void DrawCells(const TextScreen& screen);
  void DrawCursor(const TextScreen& screen);

  ConsoleOutputPort& port_;
  std::optional<ConsoleGeometry> geometry_;  // the window and buffer as last taken
  std::optional<ConsoleCursor> start_cursor_;
  bool placed_ = false;  // the view is placed and the shadow belongs to it
  bool drawn_ = false;   // something was drawn (Restore has work to do)
  int origin_x_ = 0;     // buffer position of the view's top-left cell
  int origin_y_ = 0;
  int view_width_ = 0;
  int view_height_ = 0;
  int view_top_ = 1;                 // the model row shown in the view's first row
  std::vector<ConsoleCell> shadow_;  // what the view shows, row by row; empty: not known
  std::optional<ConsoleCursor> cursor_sent_;
  int cursor_x_ = -1;  // the cursor position last set, -1 for none
  int cursor_y_ = -1;
};

// Start-up's guard of the console display: hands the display (nullptr: the
// run has none) to the Console for the run; at the end, once the console
// has drawn, the model is shown one last time (so the cursor stands where
// the program left it) and the cursor's size and visibility are put back
// (Restore). memory_failed: set when memory ran out in the dialogue; the
// console is then put back as it stands, and it is set when memory runs
// out for the last update.
class ConsoleDisplayGuard {
 public:
  ConsoleDisplayGuard(Console& console, ConsoleDisplay* display, bool& memory_failed);
  ~ConsoleDisplayGuard();
  ConsoleDisplayGuard(const ConsoleDisplayGuard&) = delete;
  ConsoleDisplayGuard& operator=(const ConsoleDisplayGuard&) = delete;

 private:
  Console& console_;
  ConsoleDisplay* display_;
  bool& memory_failed_;
};

}  // namespace veldanor::platform::windows
