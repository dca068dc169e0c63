// The screen model shown on a VT/xterm-compatible terminal. ScreenRenderer
// turns the model into terminal bytes, sending only what changed since the
// last call; TerminalDisplay writes those bytes to a terminal file
// descriptor, one write per Show. Start-up creates the display
// (display_choice.h chooses the terminal) and puts the terminal back at the
// end with Restore, or from a signal handler with
// WriteTerminalRestoreBytesForSignal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/devices.h"

namespace veldanor::platform {

// The PC colour numbers 0-15 as ANSI colour indexes 0-15: the red and blue
// bits trade places (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 6 brown is
// ANSI 3, PC 14 yellow is ANSI 11).
inline constexpr std::array<std::uint8_t, 16> kPcToAnsiColor = {
    0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15,
};

// Makes the bytes that show a TextScreen on a terminal. Keeps a copy of what
// the terminal shows (the shadow) so that each call sends only the cells,
// colours and cursor state that differ. Never relies on the terminal's
// autowrap (it is off while the screen is drawn) nor on background-colour
// erase (blank cells are written as spaces in their own colours).
class ScreenRenderer {
 public:
  // The bytes that bring the terminal up to date with screen. The first call
  // (and the first after Forget or a change of size) sets the terminal's
  // modes and draws every cell. A screen not yet set up (no cells) gives
  // nothing.
  std::string Render(const TextScreen& screen);

  // Forgets what the terminal shows and draws everything again.
  std::string RenderAll(const TextScreen& screen);

  // The bytes that put the terminal back into its ordinary state: no scroll
  // region, SGR 0, autowrap on, the default cursor shape, cursor visible, and
  // the cursor where the last Render left it. Empty when nothing was drawn.
  std::string RestoreBytes() const;

  // After the terminal was put back (or its contents were lost): the next
  // Render starts from nothing.
  void Forget();

  // True once modes have been set and not yet put back.
  bool entered() const { return entered_; }

 private:
  void Enter(const TextScreen& screen, std::string& out);
  void ReplayScrolls(const TextScreen& screen, std::string& out);
  void DrawCells(const TextScreen& screen, std::string& out);
  void DrawCursor(const TextScreen& screen, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetAttribute(std::uint8_t attribute, std::string& out);

  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  std::vector<std::uint32_t> shadow_;  // code | attribute << 8 per cell, or kUnknown
  int width_ = 0;                      // size the shadow was made for
  int height_ = 0;
  bool entered_ = false;  // autowrap off and scroll region set
  int region_top_ = 0;    // scroll region set on the terminal; 0: none
  int region_bottom_ = 0;
  std::uint64_t scroll_count_ = 0;  // model scrolls already replayed
  int attribute_ = -1;              // SGR state on the terminal as an attribute; -1 unknown
  int row_ = 0;                     // terminal cursor; 0: unknown
  int column_ = 0;
  int visible_ = -1;  // cursor visibility on the terminal; -1 unknown
  int shape_ = -1;    // CursorShape sent with DECSCUSR; -1 none
  int last_row_ = 1;  // where the model's cursor was last placed
  int last_column_ = 1;
};

// A Display on a terminal file descriptor. Show sends the changes since the
// last Show in one write(2); Repaint draws everything. Destroying the display
// puts the terminal back (Restore).
class TerminalDisplay final : public Display {
 public:
  // fd: a terminal open for writing. owns_fd: close it on destruction.
  explicit TerminalDisplay(int fd, bool owns_fd = false);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void Show(const TextScreen& screen) override;
  void Repaint(const TextScreen& screen) override;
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

  int fd_;
  bool owns_fd_;
  ScreenRenderer renderer_;
  std::uint64_t bytes_written_ = 0;
};

// For signal handlers: writes, with write(2) alone, the restore bytes of the
// TerminalDisplay that showed the screen last (precomputed after each Show)
// to that display's terminal, or to fd. Does nothing when no display has
// drawn anything or the last one was restored. Async-signal-safe.
void WriteTerminalRestoreBytesForSignal();
void WriteTerminalRestoreBytesForSignal(int fd);

}  // namespace veldanor::platform
