// The bytes that show the screen model on a VT100-class terminal: only what
// changed since the last update, each cursor move, run of blanks and colour
// change by the fewest bytes.
//
// Every sequence the renderer sends (ESC = 0x1B, CSI = ESC [; a number left out
// is 1):
//   CSI ? 7 l        DECAWM off: no autowrap while the model is drawn, so the
//                    last column is written like any other and the cursor
//                    stays on it. Wrapping is the model's alone.
//   CSI ? 7 h        DECAWM on again (put-back).
//   CSI t ; b r      DECSTBM: scroll region = the text area rows t..b, so a
//                    scroll never touches the status row. Homes the cursor.
//   CSI r            DECSTBM reset to the whole screen (put-back, and a view
//                    smaller than the model, which never scrolls).
//   LF               one row down; on the bottom row of the scroll region it
//                    scrolls the region up one row, which replays the
//                    model's scrolls (the rows that come in are then written
//                    out). Sent only where the terminal does no output
//                    processing, which would make it CR LF.
//   ESC D            IND: the same where the terminal does output processing.
//   CR               to column 1 (only where there is no output processing).
//   BS               one column left.
//   CSI n A, CSI n B CUU, CUD: n rows up, down (never across a margin).
//   CSI n C, CSI n D CUF, CUB: n columns right, left.
//   CSI r ; c H      CUP: absolute placement; CSI H, CSI r H and CSI ; c H
//                    where the row or the column is 1.
//   CSI 2 J          ED: erases the whole screen; the cursor stays. The
//                    first thing drawn after the modes are set, so that the
//                    terminal starts from a screen of its own blanks.
//   ESC # 8          DECALN: fills every cell with E (and resets the margins
//                    and homes the cursor on some terminals). Sent first, and
//                    only where ED is trusted with the blanks: some emulators
//                    erase only the cells that were ever written, and this
//                    writes them all.
//   CSI K            EL: erases from the cursor to the end of its row.
//   CSI n X          ECH: erases n cells from the cursor on; the cursor stays.
//   CSI ... m        SGR: 0 reset; 5 / 25 blink on / off (foreground 16-31);
//                    30-37 / 90-97 dark / bright foreground; 40-47
//                    background. Every cell carries its own colours; PC 0 is
//                    SGR 30 / 40, never the terminal's default colours.
//                    Families without colours get SGR 0 and 0;5 alone.
//   CSI ? 25 l / h   DECTCEM: cursor hidden / shown.
//   CSI 3 SP q       DECSCUSR blinking underline (overwrite mode).
//   CSI 1 SP q       DECSCUSR blinking block (insert mode).
//   CSI n SP q       DECSCUSR the style the terminal reported at start-up,
//                    or 0, its default, when it did not (put-back).
//   CSI ? 2 c        the Linux console's underline cursor (overwrite mode).
//   CSI ? 4 c        the Linux console's lower-half cursor (insert mode).
//   CSI ? 0 c        the Linux console's default cursor (put-back).
//   BEL              the bell.
//   CAN              cancels a sequence cut short: before the restore bytes
//                    that a signal handler writes, and before everything is
//                    drawn again after a write that failed.
// Cells are sent as their code page 437 glyph in the terminal's character
// set (UTF-8 unless the locale says otherwise: charset.h); no control byte
// ever comes from a cell. Terminals differ in the colours they give erased
// cells: a blank is left to an erase (ED, EL, ECH, each with the blank's
// colours set) only where the family gives erased cells the background
// colour set, or shows no colours at all; elsewhere every blank is written as
// a space in its own colours. A scrolled-in row is never trusted: it is
// erased or written like a row not known. REP is never sent: many terminals
// that call themselves xterm-compatible ignore it, and once blanks are
// erased it would save a few bytes a screen. Which family gets which of the
// sequences beyond the VT100 core is the table in terminal_family.cpp.
#include "terminal/screen_renderer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "terminal/view_window.h"

namespace veldanor::platform {

namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kResetScrollRegion = "\x1b[r";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kFillScreen = "\x1b#8";
constexpr std::string_view kEraseToEndOfRow = "\x1b[K";
constexpr std::string_view kSgrReset = "\x1b[0m";
constexpr std::string_view kCursorHide = "\x1b[?25l";
constexpr std::string_view kCursorShow = "\x1b[?25h";
constexpr std::string_view kCursorUnderline = "\x1b[3 q";
constexpr std::string_view kCursorBlock = "\x1b[1 q";
constexpr std::string_view kLinuxCursorUnderline = "\x1b[?2c";
constexpr std::string_view kLinuxCursorHalf = "\x1b[?4c";
constexpr std::string_view kLinuxCursorDefault = "\x1b[?0c";
constexpr std::string_view kIndex =
    "\x1b"
    "D";
constexpr char kCancel = '\x18';

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// CSI n <final>, the count left out when it is 1.
void AppendCounted(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final_byte;
}

void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

// The shortest CUP: the row or the column left out where it is 1.
void AppendShortCup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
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

bool IsAscii(std::uint8_t code) {
  return code >= 32 && code < 127;
}

// The first of two byte strings, or the second where it is shorter.
std::string Shorter(std::string first, std::string second) {
  return second.size() < first.size() ? std::move(second) : std::move(first);
}

// count columns left: backspaces up to three, CUB beyond (never longer).
std::string LeftBytes(int count) {
  std::string bytes;
  if (count <= 3) {
    bytes.assign(static_cast<std::size_t>(count), '\b');
  } else {
    AppendCounted(bytes, count, 'D');
  }
  return bytes;
}

// The parts of a PC attribute that the SGR sets one by one.
struct AttributeParts {
  int foreground;  // PC 0-15
  int background;  // PC 0-7
  bool blink;
};

AttributeParts PartsOf(std::uint8_t attribute) {
  return {attribute & 15, (attribute >> 4) & 7, (attribute & 128) != 0};
}

// Where the family shows no colours, only blinking: SGR 0 or 0;5, whenever
// the blinking changes or the SGR state is not known.
void AppendBlinkOnly(std::optional<std::uint8_t> was, std::uint8_t attribute, std::string& out) {
  const bool blink = PartsOf(attribute).blink;
  if (!was || PartsOf(*was).blink != blink) out += blink ? "\x1b[0;5m" : "\x1b[0m";
}

// The SGR parameters from a state not known: a reset, then everything.
void AppendWholeAttribute(std::uint8_t attribute, std::string& out) {
  const AttributeParts now = PartsOf(attribute);
  out += now.blink ? "0;5;" : "0;";
  AppendNumber(out, ForegroundSgr(now.foreground));
  out += ';';
  AppendNumber(out, BackgroundSgr(now.background));
}

// The SGR parameters from the state was: only those that change.
void AppendAttributeChanges(std::uint8_t was, std::uint8_t attribute, std::string& out) {
  const AttributeParts before = PartsOf(was), now = PartsOf(attribute);
  bool first = true;
  auto parameter = [&](int value) {
    if (!first) out += ';';
    AppendNumber(out, value);
    first = false;
  };
  if (before.blink != now.blink) parameter(now.blink ? 5 : 25);
  if (before.foreground != now.foreground) parameter(ForegroundSgr(now.foreground));
  if (before.background != now.background) parameter(BackgroundSgr(now.background));
}

}  // namespace

// ---- ScreenRenderer ----------------------------------------------------------

ScreenRenderer::ScreenRenderer(TerminalFamily family, const GlyphBytes* glyphs, bool raw_output,
                               bool erase_blanks)
    : traits_(&TraitsOf(family)),
      glyphs_(glyphs != nullptr ? glyphs : &Cp437Utf8Table()),
      raw_output_(raw_output),
      erase_(erase_blanks && (!traits_->colours || traits_->erase_colour)) {}

// A cell as the shadow records it: its code and the part of its attribute
// that the family shows (all of it, or the blink bit alone where the family
// has no colours), so that a change the terminal cannot show sends nothing.
std::uint32_t ScreenRenderer::Key(const ScreenCell& cell) const {
  const std::uint32_t attribute = traits_->colours ? cell.attribute : cell.attribute & 128u;
  return std::uint32_t{cell.code} | attribute << 8;
}

// A blank that an erase leaves as the model has it: its glyph is a space and
// it does not blink (no terminal erases to blinking cells).
bool ScreenRenderer::Erasable(const ScreenCell& cell) const {
  return erase_ && (cell.attribute & 128) == 0 && (*glyphs_)[cell.code] == " ";
}

// Kept on purpose: where the model's cursor was last placed, which the
// put-back places it at. The put-back of a terminal whose update was cut
// short is still due, and an update of the cells alone (RenderCells) does
// not place the cursor again.
void ScreenRenderer::Reset(bool entered) {
  Shown unknown;
  unknown.entered = entered;
  unknown.invalidated = entered;
  unknown.last_row = shown_.last_row;
  unknown.last_column = shown_.last_column;
  shown_ = std::move(unknown);
}

void ScreenRenderer::Forget() {
  Reset(false);
}

void ScreenRenderer::Invalidate() {
  if (shown_.entered) Reset(true);
}

void ScreenRenderer::SetTerminalSize(int columns, int rows) {
  terminal_columns_ = std::max(columns, 0);
  terminal_rows_ = std::max(rows, 0);
}

std::string ScreenRenderer::RenderAll(const TextScreen& screen) {
  Forget();
  return Render(screen);
}

std::string ScreenRenderer::Render(const TextScreen& screen) {
  std::string out;
  if (!Prepare(screen, out)) return out;
  ReplayScrolls(screen, out);
  DrawCells(screen, out);
  DrawCursor(screen, out);
  // While the line editor waits, the next bytes are its echo, in the
  // current attribute: a key typed then costs its glyph alone.
  if (screen.cursor_visible && shown_.attribute) SetAttribute(screen.attribute, out);
  return out;
}

void ScreenRenderer::RenderCells(const TextScreen& screen, std::string& out) {
  if (!Prepare(screen, out)) return;
  ReplayScrolls(screen, out);
  DrawCells(screen, out);
}

// Sets the modes when they are not set (or the model or the terminal changed
// size) and places the view. False for a model that has not been set up yet
// (no cells): the terminal keeps what it has until the console's first use.
bool ScreenRenderer::Prepare(const TextScreen& screen, std::string& out) {
  if (screen.width < 1 || screen.height < 1 ||
      screen.cells.size() !=
          static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height)) {
    return false;
  }
  const int view_width =
      terminal_columns_ > 0 ? std::min(screen.width, terminal_columns_) : screen.width;
  const int view_height =
      terminal_rows_ > 0 ? std::min(screen.height, terminal_rows_) : screen.height;
  const bool whole = view_width == screen.width && view_height == screen.height;
  const bool region_moved =
      whole && screen.text_bottom > screen.text_top &&
      (shown_.region_top != screen.text_top || shown_.region_bottom != screen.text_bottom);
  if (!shown_.entered || shown_.invalidated || screen.width != shown_.model_width ||
      screen.height != shown_.model_height || view_width != shown_.view_width ||
      view_height != shown_.view_height || region_moved) {
    shown_.model_width = screen.width;
    shown_.model_height = screen.height;
    shown_.view_width = view_width;
    shown_.view_height = view_height;
    Enter(screen, out);
  }
  PlaceView(screen);
  return true;
}

// Sets the modes and forgets the cells, so that everything is drawn. The
// cursor shape is kept: a change of size leaves it as it was.
void ScreenRenderer::Enter(const TextScreen& screen, std::string& out) {
  if (shown_.invalidated) out += kCancel;
  shown_.invalidated = false;
  if (erase_) out += kFillScreen;
  out += kAutowrapOff;
  shown_.cells.assign(
      static_cast<std::size_t>(shown_.view_width) * static_cast<std::size_t>(shown_.view_height),
      kUnknown);
  shown_.attribute.reset();
  shown_.visible.reset();
  shown_.view_top = 1;
  // The text area is the scroll region when the whole model is shown. A
  // region of one row cannot be set (that text area is redrawn instead), and
  // a view smaller than the model never scrolls.
  const bool whole =
      shown_.view_width == shown_.model_width && shown_.view_height == shown_.model_height;
  if (whole && screen.text_bottom > screen.text_top) {
    out += "\x1b[";
    AppendNumber(out, screen.text_top);
    out += ';';
    AppendNumber(out, screen.text_bottom);
    out += 'r';
    shown_.region_top = screen.text_top;
    shown_.region_bottom = screen.text_bottom;
  } else {
    out += kResetScrollRegion;
    shown_.region_top = shown_.region_bottom = 0;
  }
  shown_.row.reset();  // DECSTBM homes the cursor
  shown_.column.reset();
  shown_.scroll_count = screen.scroll_count;
  shown_.entered = true;
  EraseScreen(screen, out);
}

// The whole screen erased, in the colours of the model's most common blank
// where the erase leaves blanks as the model has them (their cells are then
// known). Elsewhere the erase still clears what another program left, and
// every cell is written.
// The erase is ED 2 in every family: a terminal that tells a screen reader
// what changed compares its screen before and after each batch of output,
// so a first screen with the same text as the one the last run left would
// otherwise reach the reader only as the few cells that differ. ED 2 is
// the erase such terminals report as a whole screen of new text (some move
// the old screen into their scrollback); ED 0 from the home position is not.
void ScreenRenderer::EraseScreen(const TextScreen& screen, std::string& out) {
  std::array<int, 256> blanks{};
  for (int row = 0; row < shown_.view_height; ++row) {
    const ScreenCell* cells = &screen.Cell(shown_.view_top + row, 1);
    for (int column = 0; column < shown_.view_width; ++column) {
      if (Erasable(cells[column])) ++blanks[cells[column].attribute];
    }
  }
  const auto most = std::max_element(blanks.begin(), blanks.end());
  if (*most == 0) {
    out += kEraseScreen;
    return;
  }
  const ScreenCell blank{' ', static_cast<std::uint8_t>(most - blanks.begin())};
  SetAttribute(blank.attribute, out);
  out += kEraseScreen;
  std::fill(shown_.cells.begin(), shown_.cells.end(), Key(blank));
}

// The rows of the model that the view shows: all of them, or, on a smaller
// terminal, a window that holds the cursor's row and moves only as far as it
// must. The cells shown belong to the terminal, so a window that moves just
// makes the rows that now differ be drawn.
void ScreenRenderer::PlaceView(const TextScreen& screen) {
  shown_.view_top = ViewTopFor(shown_.view_top, shown_.view_height, screen);
}

std::uint32_t& ScreenRenderer::Shadow(int row, int column) {
  return shown_
      .cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(shown_.view_width) +
             static_cast<std::size_t>(column - 1)];
}

std::uint32_t ScreenRenderer::Shadow(int row, int column) const {
  return shown_
      .cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(shown_.view_width) +
             static_cast<std::size_t>(column - 1)];
}

// The model scrolled its text area n times since the last call: scroll the
// terminal's region as well (line feeds on its bottom row) and move the
// cells shown with it, so that only the rows that came in are written (in
// their own colours) by DrawCells. A view smaller than the model has no
// region; its rows are simply compared and drawn.
void ScreenRenderer::ReplayScrolls(const TextScreen& screen, std::string& out) {
  const std::uint64_t pending = screen.scroll_count - shown_.scroll_count;
  shown_.scroll_count = screen.scroll_count;
  const int top = shown_.region_top, bottom = shown_.region_bottom;
  if (pending == 0 || top == 0) return;
  const int rows = bottom - top + 1;
  const auto w = static_cast<std::ptrdiff_t>(shown_.view_width);
  auto row_start = [&](int row) { return shown_.cells.begin() + w * (row - 1); };
  if (pending >= static_cast<std::uint64_t>(rows)) {
    std::fill(row_start(top), row_start(bottom + 1), kUnknown);
    return;
  }
  const int n = static_cast<int>(pending);
  MoveToRow(bottom, out);
  for (int i = 0; i < n; ++i) out += raw_output_ ? std::string_view("\n") : kIndex;
  std::copy(row_start(top + n), row_start(bottom + 1), row_start(top));
  std::fill(row_start(bottom - n + 1), row_start(bottom + 1), kUnknown);
}

// ---- Cursor moves --------------------------------------------------------------
// Each move takes the fewest bytes among CUP, a vertical step (LF, CUU,
// CUD) followed by a horizontal one (CR, BS, CUB, CUF, or writing again the
// cells in between when they are known and in the colours already set).

void ScreenRenderer::MoveTo(int row, int column, std::string& out) {
  if (shown_.row == row && shown_.column == column) return;
  out += MoveBytes(row, column);
  shown_.row = row;
  shown_.column = column;
}

// To the given row, in whatever column is cheapest (for a scroll).
void ScreenRenderer::MoveToRow(int row, std::string& out) {
  if (shown_.row == row && shown_.column) return;
  const std::string to_first = MoveBytes(row, 1);
  if (shown_.row && shown_.column) {
    const std::string keep = MoveBytes(row, *shown_.column);
    if (keep.size() < to_first.size()) {
      out += keep;
      shown_.row = row;
      return;
    }
  }
  out += to_first;
  shown_.row = row;
  shown_.column = 1;
}

std::string ScreenRenderer::MoveBytes(int row, int column) const {
  std::string best;
  AppendShortCup(best, row, column);
  if (!shown_.row) return best;
  std::string candidate;
  if (!VerticalBytes(row, candidate)) return best;
  candidate += HorizontalBytes(row, shown_.column, column);
  return candidate.size() < best.size() ? candidate : best;
}

// From the cursor's row (known) to row keeping the column; false when no
// step can do it (a margin in the way).
bool ScreenRenderer::VerticalBytes(int row, std::string& out) const {
  const int from = *shown_.row;
  const int steps = row - from;
  if (steps == 0) return true;
  const bool region = shown_.region_top != 0;
  if (steps > 0) {
    // CUD stops at the bottom margin, and a line feed there would scroll.
    if (region && from <= shown_.region_bottom && row > shown_.region_bottom) return false;
    if (steps == 1) {
      out += raw_output_ ? std::string_view("\n") : kIndex;
    } else {
      AppendCounted(out, steps, 'B');
    }
    return true;
  }
  // CUU stops at the top margin.
  if (region && from >= shown_.region_top && row < shown_.region_top) return false;
  AppendCounted(out, -steps, 'A');
  return true;
}

// Within a row, from column from (empty: not known) to column to: a step
// from the column known, or a CR and a step from the first column, whichever
// is shorter; CUP where neither can be taken.
std::string ScreenRenderer::HorizontalBytes(int row, std::optional<int> from, int to) const {
  if (from == to) return {};
  if (!from && !raw_output_) {
    // No relative move is possible from an unknown column without CR.
    std::string cup;
    AppendShortCup(cup, row, to);
    return cup;
  }
  if (!from) return FromFirstColumnBytes(row, to);
  std::string step = to < *from ? LeftBytes(*from - to) : RightBytes(row, *from, to);
  if (!raw_output_) return step;
  return Shorter(std::move(step), FromFirstColumnBytes(row, to));
}

// From column from right to column to: CUF, or the cells between written
// again where that is shorter.
std::string ScreenRenderer::RightBytes(int row, int from, int to) const {
  std::string step;
  AppendCounted(step, to - from, 'C');
  std::string rewrite;
  if (!RewriteBytes(row, from, to, rewrite)) return step;
  return Shorter(std::move(step), std::move(rewrite));
}

// A CR, then right from the first column to column to.
std::string ScreenRenderer::FromFirstColumnBytes(int row, int to) const {
  std::string bytes = "\r";
  if (to > 1) bytes += RightBytes(row, 1, to);
  return bytes;
}

// The cells from column from up to (not including) to, written again: only
// when the terminal is known to show them, in the colours already set, as
// single-byte characters.
bool ScreenRenderer::RewriteBytes(int row, int from, int to, std::string& out) const {
  if (to - from > 6) return false;  // CUF is never longer
  for (int column = from; column < to; ++column) {
    const std::uint32_t shown = Shadow(row, column);
    const auto code = static_cast<std::uint8_t>(shown & 0xFF);
    if (shown == kUnknown || !shown_.attribute || (Key({code, *shown_.attribute}) != shown) ||
        !IsAscii(code)) {
      return false;
    }
    out += static_cast<char>(code);
  }
  return true;
}

// ---- Colours, cells and the cursor --------------------------------------------

void ScreenRenderer::SetAttribute(std::uint8_t attribute, std::string& out) {
  if (shown_.attribute == attribute) return;
  const std::optional<std::uint8_t> was = std::exchange(shown_.attribute, attribute);
  if (!traits_->colours) {
    AppendBlinkOnly(was, attribute, out);
    return;
  }
  out += "\x1b[";
  if (was) {
    AppendAttributeChanges(*was, attribute, out);
  } else {
    AppendWholeAttribute(attribute, out);
  }
  out += 'm';
}

// Every cell of the view that differs from what the terminal shows is
// written or erased.
void ScreenRenderer::DrawCells(const TextScreen& screen, std::string& out) {
  for (int row = 1; row <= shown_.view_height; ++row) {
    DrawRow(row, &screen.Cell(shown_.view_top + row - 1, 1), out);
  }
}

// The cells of one row of the view (cells: the model's row from the view's
// first column on) that differ from what the terminal shows, in runs.
void ScreenRenderer::DrawRow(int row, const ScreenCell* cells, std::string& out) {
  int column = 1;
  while (column <= shown_.view_width) {
    const ScreenCell& cell = cells[column - 1];
    const std::uint32_t want = Key(cell);
    if (Shadow(row, column) == want) {
      ++column;
      continue;
    }
    if (Erasable(cell)) {
      column = EraseRun(row, column, cells, out);
      continue;
    }
    const int count = RunLength(row, column, cells);
    MoveTo(row, column, out);
    SetAttribute(cell.attribute, out);
    const std::string& glyph = (*glyphs_)[cell.code];
    for (int k = 0; k < count; ++k) {
      out += glyph;
      Shadow(row, column + k) = want;
    }
    column += count;
    // With autowrap off the cursor stays on the last column; it is placed
    // afresh rather than trusted there.
    shown_.column = column > shown_.view_width ? std::nullopt : std::optional<int>(column);
  }
}

// The run of cells equal to the one in column, from there up to its last
// cell that differs from what the terminal shows: unchanged cells inside the
// run are written again with it.
int ScreenRenderer::RunLength(int row, int column, const ScreenCell* cells) const {
  const std::uint32_t want = Key(cells[column - 1]);
  int count = 1;
  for (int c = column + 1; c <= shown_.view_width && Key(cells[c - 1]) == want; ++c) {
    if (Shadow(row, c) != want) count = c - column + 1;
  }
  return count;
}

// The run of equal blanks from column (which differs from what the terminal
// shows) by the fewest bytes: spaces, ECH (which leaves the cursor where it
// was, so the step past the run counts too) or, when the run reaches the end
// of the row, EL. Returns the column after what it covered.
int ScreenRenderer::EraseRun(int row, int column, const ScreenCell* cells, std::string& out) {
  const int width = shown_.view_width;
  const std::uint32_t want = Key(cells[column - 1]);
  int end = column;   // the run's last cell
  int last = column;  // its last cell that differs
  while (end < width && Key(cells[end]) == want) {
    ++end;
    if (Shadow(row, end) != want) last = end;
  }
  const int count = last - column + 1;
  MoveTo(row, column, out);
  SetAttribute(cells[column - 1].attribute, out);
  std::string erase;
  if (traits_->erase_characters) {
    AppendCounted(erase, count, 'X');
    AppendCounted(erase, count, 'C');  // the step past it, at most
  }
  const bool to_end = end == width && kEraseToEndOfRow.size() < static_cast<std::size_t>(count);
  if (to_end || (!erase.empty() && erase.size() < static_cast<std::size_t>(count))) {
    if (to_end) {
      out += kEraseToEndOfRow;
      last = width;
    } else {
      AppendCounted(out, count, 'X');
    }
    for (int c = column; c <= last; ++c) Shadow(row, c) = want;
    return last + 1;
  }
  out.append(static_cast<std::size_t>(count), ' ');
  for (int c = column; c <= last; ++c) Shadow(row, c) = want;
  shown_.column = last + 1 > width ? std::nullopt : std::optional<int>(last + 1);
  return last + 1;
}

void ScreenRenderer::DrawCursor(const TextScreen& screen, std::string& out) {
  // While the row is full (column W + 1) the cursor stands in column W; on a
  // view cut at the right edge, at most in its last column.
  shown_.last_row = std::clamp(screen.cursor_row, 1, screen.height) - shown_.view_top + 1;
  shown_.last_column = std::clamp(screen.cursor_column, 1, shown_.view_width);
  MoveTo(shown_.last_row, shown_.last_column, out);
  if (screen.cursor_visible && shown_.shape != screen.cursor_shape) {
    const bool block = screen.cursor_shape == CursorShape::Block;
    if (traits_->shape == ShapeControl::Decscusr) {
      out += block ? kCursorBlock : kCursorUnderline;
    } else if (traits_->shape == ShapeControl::LinuxConsole) {
      out += block ? kLinuxCursorHalf : kLinuxCursorUnderline;
    }
    shown_.shape = screen.cursor_shape;
  }
  if (shown_.visible != screen.cursor_visible) {
    if (traits_->visibility) out += screen.cursor_visible ? kCursorShow : kCursorHide;
    shown_.visible = screen.cursor_visible;
  }
}

std::string ScreenRenderer::PutBackBytes() const {
  std::string out;
  if (!shown_.entered) return out;
  out += kResetScrollRegion;
  out += kSgrReset;
  out += kAutowrapOn;
  if (traits_->shape == ShapeControl::Decscusr) {
    out += "\x1b[";
    AppendNumber(out, restore_style_);
    out += " q";
  } else if (traits_->shape == ShapeControl::LinuxConsole) {
    out += kLinuxCursorDefault;
  }
  if (traits_->visibility) out += kCursorShow;
  AppendCup(out, shown_.last_row, shown_.last_column);
  return out;
}

// CAN first, to cancel a sequence cut short.
std::string ScreenRenderer::SignalPutBackBytes() const {
  const std::string bytes = PutBackBytes();
  return bytes.empty() ? std::string() : kCancel + bytes;
}

}  // namespace veldanor::platform
