// The screen model shown on a VT100-class terminal. ScreenRenderer turns the
// model into terminal bytes, sending only what changed since the last call,
// in the sequences that the terminal's family understands (TerminalFamily,
// read from TERM); TerminalDisplay writes those bytes to a terminal file
// descriptor, one write per Show. Start-up creates the display
// (display_choice.h chooses the terminal) and puts the terminal back at the
// end with Restore, or from a signal handler with
// WriteTerminalRestoreBytesForSignal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/ports.h"
#include "platform/code_page_437.h"
#include "platform/terminal_replies.h"

namespace veldanor::platform {

// The PC colour numbers 0-15 as ANSI colour indexes 0-15: the red and blue
// bits trade places (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 6 brown is
// ANSI 3, PC 14 yellow is ANSI 11).
inline constexpr std::array<std::uint8_t, 16> kPcToAnsiColor = {
    0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15,
};

// The kinds of terminal the display tells apart, by TERM (the table of what
// each understands is in terminal_display.cpp, beside the sequences).
enum class TerminalFamily : std::uint8_t {
  Xterm,   // xterm and everything that says it does as xterm does (the default)
  Rxvt,    // rxvt and rxvt-unicode
  St,      // st
  Linux,   // the Linux console
  Screen,  // a terminal multiplexer that may be screen
  Tmux,    // tmux
  Vt220,   // the VT220 and later DEC terminals
  Vt100,   // the VT100
  Dumb,    // no cursor addressing at all: no screen is drawn
};

// The family that a TERM value names; nullptr or "" is Dumb, anything not
// known is Xterm.
TerminalFamily TerminalFamilyFromTerm(const char* term);

// Whether the family answers a question for its cursor style (DECRQSS),
// which start-up asks so that the put-back restores it.
bool ReportsCursorStyle(TerminalFamily family);

// Whether start-up probes the family's terminal for REP: the families whose
// terminals may or may not carry it out (many that call themselves xterm
// ignore it). The renderer repeats characters there only once the answer
// has shown that the terminal honours it; the other families are known to
// honour it or known not to.
bool ProbesRepeat(TerminalFamily family);

// What a family understands (terminal_display.cpp).
struct FamilyTraits;

// Makes the bytes that show a TextScreen on a terminal. Keeps a copy of what
// the terminal shows (the shadow) so that each call sends only the cells,
// colours and cursor state that differ, and takes each cursor move by the
// fewest bytes. Never relies on the terminal's autowrap (it is off while the
// screen is drawn) nor on what colour a terminal gives erased or scrolled-in
// cells (every cell is written in its own colours). A terminal smaller than
// the model shows a view of it: the rows that hold the cursor, cut at the
// right edge.
class ScreenRenderer {
 public:
  // family: the sequences to use. glyphs: the bytes of each code in the
  // terminal's character set (nullptr: UTF-8). raw_output: the terminal
  // passes carriage returns and line feeds unchanged (no output processing),
  // so that they can move the cursor.
  explicit ScreenRenderer(TerminalFamily family = TerminalFamily::Xterm,
                          const GlyphBytes* glyphs = nullptr, bool raw_output = true);

  // The bytes that bring the terminal up to date with screen. The first call
  // (and the first after Forget or a change of size) sets the terminal's
  // modes and draws every cell. A screen not yet set up (no cells) gives
  // nothing.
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
  std::string RestoreBytes() const;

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

  // What the terminal has shown of REP (its answer to the start-up probe).
  // Runs of equal cells are sent as one cell and REP only where the terminal
  // has shown that it honours REP, or where the family is known to and the
  // terminal has not shown otherwise; everywhere else every cell is written
  // out. Takes effect from the next update on.
  void SetRepeatShown(TerminalReplies::Repeat shown);

  // True once modes have been set and not yet put back.
  bool entered() const { return entered_; }

 private:
  bool Prepare(const TextScreen& screen, std::string& out);
  void Enter(const TextScreen& screen, std::string& out);
  void PlaceView(const TextScreen& screen);
  void ReplayScrolls(const TextScreen& screen, std::string& out);
  void DrawCells(const TextScreen& screen, std::string& out);
  void DrawCursor(const TextScreen& screen, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void MoveToRow(int row, std::string& out);
  std::string MoveBytes(int row, int column) const;
  bool VerticalBytes(int row, std::string& out) const;
  std::string HorizontalBytes(int row, int from, int to) const;
  bool RewriteBytes(int row, int from, int to, std::string& out) const;
  void SetAttribute(std::uint8_t attribute, std::string& out);
  std::uint32_t& Shadow(int row, int column);
  std::uint32_t Shadow(int row, int column) const;

  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  const FamilyTraits* traits_;
  const GlyphBytes* glyphs_;
  bool raw_output_;
  // What the terminal shows, per cell of the view: code | attribute << 8,
  // or kUnknown.
  std::vector<std::uint32_t> shadow_;
  int model_width_ = 0;  // size of the model the shadow was made for
  int model_height_ = 0;
  int view_width_ = 0;   // the cells of the model that the terminal shows:
  int view_height_ = 0;  // columns 1..view_width_ of the rows from view_top_
  int view_top_ = 1;
  int terminal_columns_ = 0;  // the terminal's size; 0: as large as the model
  int terminal_rows_ = 0;
  bool entered_ = false;      // autowrap off and scroll region set
  bool invalidated_ = false;  // the terminal may hold a cut-off update
  int region_top_ = 0;        // scroll region set on the terminal; 0: none
  int region_bottom_ = 0;
  std::uint64_t scroll_count_ = 0;  // model scrolls already replayed
  int attribute_ = -1;              // SGR state on the terminal as an attribute; -1 unknown
  int row_ = 0;                     // terminal cursor; 0: unknown
  int column_ = 0;                  // 0: unknown (also after the last column is written)
  int visible_ = -1;                // cursor visibility on the terminal; -1 unknown
  int shape_ = -1;                  // CursorShape sent to the terminal; -1 none
  int last_row_ = 1;                // where the model's cursor was last placed on the terminal
  int last_column_ = 1;
  int restore_style_ = 0;  // DECSCUSR style of the put-back
  bool repeat_;            // runs of equal cells may be sent with REP
};

// What a TerminalDisplay needs to know about its terminal.
struct TerminalProfile {
  TerminalFamily family = TerminalFamily::Xterm;
  const GlyphBytes* glyphs = nullptr;  // nullptr: UTF-8
  // The terminal's answers: the cursor style for the put-back, and whether
  // it honours REP.
  const TerminalReplies* replies = nullptr;
};

// A Display on a terminal file descriptor. Show sends the changes since the
// last Show in one write(2); Repaint draws everything. Destroying the display
// puts the terminal back (Restore).
class TerminalDisplay final : public Display {
 public:
  // fd: a terminal open for writing. owns_fd: close it on destruction.
  explicit TerminalDisplay(int fd, bool owns_fd = false, TerminalProfile profile = {});
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Show and Repaint wait for a terminal that does not take the bytes at
  // once, however long it stalls, so that what the renderer believes shown
  // is what was sent; a terminal that fails is drawn afresh next time.
  void Show(const TextScreen& screen) override;
  void Repaint(const TextScreen& screen) override;
  // The bell goes out with the next update, in one write, after the changes
  // of the screen made before it.
  void Beep() override;

  // Puts the terminal back (see ScreenRenderer::RestoreBytes), leaving the
  // cursor where the last Show placed it. Does nothing when nothing was
  // drawn; a later Show draws everything again (for a resume).
  void Restore();

  int fd() const { return fd_; }
  // Every byte this display has written, for measurements.
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  void Send(const std::string& bytes);
  void PublishRestoreBytes();
  void FollowTerminal();

  int fd_;
  bool owns_fd_;
  const TerminalReplies* replies_;
  ScreenRenderer renderer_;
  std::string pending_;                      // bells and the changes before them, not yet sent
  const TextScreen* last_screen_ = nullptr;  // the model of the last Show
  std::uint64_t bytes_written_ = 0;
};

// For signal handlers: writes, with write(2) alone, the restore bytes of the
// TerminalDisplay that showed the screen last (precomputed after each Show)
// to that display's terminal, or to fd. Does nothing when no display has
// drawn anything or the last one was restored. Async-signal-safe.
void WriteTerminalRestoreBytesForSignal();
void WriteTerminalRestoreBytesForSignal(int fd);

}  // namespace veldanor::platform
