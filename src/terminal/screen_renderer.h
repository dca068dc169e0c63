// The screen model as terminal bytes. ScreenRenderer turns the model into
// the bytes that bring a VT100-class terminal up to date with it, sending
// only what changed since the last call, in the sequences that the
// terminal's family understands (terminal_family.h). It writes nothing
// itself: the terminal display (terminal_display.h) and the page's display
// send its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/code_page_437.h"
#include "terminal/terminal_family.h"

namespace veldanor::platform {

// The PC colour numbers 0-15 as ANSI colour indexes 0-15: the red and blue
// bits trade places (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 6 brown is
// ANSI 3, PC 14 yellow is ANSI 11).
inline constexpr std::array<std::uint8_t, 16> kPcToAnsiColor = {
    0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15,
};

// Makes the bytes that show a TextScreen on a terminal. Keeps a copy of what
// the terminal shows (the shadow) so that each call sends only the cells,
// colours and cursor state that differ, and takes each cursor move, each run
// of blanks and each colour change by the fewest bytes. Never relies on the
// terminal's autowrap (it is off while the screen is drawn), nor on the
// colour that erased cells take where the family does not give them the
// background colour set (there every blank is written), nor on what a
// terminal gives scrolled-in cells. A terminal smaller than the model shows
// a view of it: the rows that hold the cursor, cut at the right edge.
class ScreenRenderer {
 public:
  // family: the sequences to use. glyphs: the bytes of each code in the
  // terminal's character set (nullptr: UTF-8). raw_output: the terminal
  // passes carriage returns and line feeds unchanged (no output processing),
  // so that they can move the cursor. erase_blanks: blanks may be left to
  // erases where the family's erases leave them in the colours set (false:
  // every blank is written, for a terminal whose erased cells take the
  // background colour but not the foreground, as the page's widget does).
  explicit ScreenRenderer(TerminalFamily family = TerminalFamily::Xterm,
                          const GlyphBytes* glyphs = nullptr, bool raw_output = true,
                          bool erase_blanks = true);

  // The bytes that bring the terminal up to date with screen. The first call
  // (and the first after Forget or a change of size) sets the terminal's
  // modes, erases the whole screen and draws every cell that the erase did
  // not leave as the model has it. Each call ends with the colours of the
  // model's current attribute set, so that the next echo needs no change. A
  // screen not yet set up (no cells) gives nothing.
  std::string Render(const TextScreen& screen);

  // Forgets what the terminal shows and draws everything again.
  std::string RenderAll(const TextScreen& screen);

  // The cells and scrolls that changed since the last call, appended to out,
  // without the cursor: what a bell needs sent before it.
  void RenderCells(const TextScreen& screen, std::string& out);

  // The bytes that put the terminal back into its ordinary state: no scroll
  // region, SGR 0, autowrap on, the cursor shape of the start (see
  // SetCursorStyleToRestore), cursor visible, and the cursor where the last
  // Render left it. Empty when nothing was drawn.
  std::string PutBackBytes() const;

  // The same for a signal handler, which may cut an update short: a CAN
  // first, which ends a sequence cut short. Empty when nothing was drawn.
  std::string SignalPutBackBytes() const;

  // After the terminal was put back (or its contents were lost): the next
  // Render starts from nothing.
  void Forget();

  // Part of the last bytes may not have reached the terminal: everything on
  // it is unknown, and the next Render sets the modes and draws everything
  // again (after a CAN, which ends a sequence cut short). The put-back is
  // still due.
  void Invalidate();

  // The terminal's size in columns and rows, 0 when it cannot tell (then it
  // is taken to be as large as the model).
  void SetTerminalSize(int columns, int rows);

  // The DECSCUSR style that the put-back sets (the one the terminal reported
  // at start-up); 0, the terminal's default, until then.
  void SetCursorStyleToRestore(int style) { restore_style_ = style; }

  // True once modes have been set and not yet put back.
  bool entered() const { return shown_.entered; }

 private:
  bool Prepare(const TextScreen& screen, std::string& out);
  void Enter(const TextScreen& screen, std::string& out);
  void PlaceView(const TextScreen& screen);
  void ReplayScrolls(const TextScreen& screen, std::string& out);
  void DrawCells(const TextScreen& screen, std::string& out);
  void DrawRow(int row, const ScreenCell* cells, std::string& out);
  int RunLength(int row, int column, const ScreenCell* cells) const;
  int EraseRun(int row, int column, const ScreenCell* cells, std::string& out);
  void EraseScreen(const TextScreen& screen, std::string& out);
  std::uint32_t Key(const ScreenCell& cell) const;
  bool Erasable(const ScreenCell& cell) const;
  void DrawCursor(const TextScreen& screen, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void MoveToRow(int row, std::string& out);
  std::string MoveBytes(int row, int column) const;
  bool VerticalBytes(int row, std::string& out) const;
  std::string HorizontalBytes(int row, std::optional<int> from, int to) const;
  std::string RightBytes(int row, int from, int to) const;
  std::string FromFirstColumnBytes(int row, int to) const;
  bool RewriteBytes(int row, int from, int to, std::string& out) const;
  void SetAttribute(std::uint8_t attribute, std::string& out);
  std::uint32_t& Shadow(int row, int column);
  std::uint32_t Shadow(int row, int column) const;

  // What the renderer knows the terminal shows, in one record. A record
  // made afresh knows nothing of the terminal and has set nothing on it: an
  // empty optional is a state not known, kUnknown a cell not known.
  struct Shown {
    // Per cell of the view: code | attribute << 8 (Key), or kUnknown (which
    // no cell packs to).
    std::vector<std::uint32_t> cells;
    int model_width = 0;  // size of the model the cells were made for
    int model_height = 0;
    int view_width = 0;   // the cells of the model that the terminal shows:
    int view_height = 0;  // columns 1..view_width of the rows from view_top
    int view_top = 1;
    bool entered = false;      // autowrap off and scroll region set
    bool invalidated = false;  // the terminal may hold a cut-off update
    int region_top = 0;        // scroll region set on the terminal; 0: none
    int region_bottom = 0;
    std::uint64_t scroll_count = 0;         // model scrolls already replayed
    std::optional<std::uint8_t> attribute;  // the SGR state, as an attribute
    std::optional<int> row;                 // the terminal's cursor; its column
    std::optional<int> column;              // is not known after the last one is written
    std::optional<bool> visible;            // whether the cursor is shown
    std::optional<CursorShape> shape;       // the cursor shape sent
    int last_row = 1;  // where the model's cursor was last placed on the terminal
    int last_column = 1;
  };

  // Nothing is known of the terminal any more; entered: its modes are still
  // set (and put back by PutBackBytes), but its contents are not known.
  void Reset(bool entered);

  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  const FamilyTraits* traits_;
  const GlyphBytes* glyphs_;
  bool raw_output_;
  Shown shown_;
  int terminal_columns_ = 0;  // the terminal's size; 0: as large as the model
  int terminal_rows_ = 0;
  int restore_style_ = 0;  // DECSCUSR style of the put-back
  // Erased cells are as the model has them: the family gives them the
  // background colour set, or shows no colours at all.
  bool erase_;
};

}  // namespace veldanor::platform
