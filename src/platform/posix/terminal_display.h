// The screen model shown on a terminal file descriptor. TerminalDisplay
// writes the renderer's bytes (screen_renderer.h) to the terminal, one write
// per Show. Start-up creates the display (display_choice.h chooses the
// terminal) and puts the terminal back at the end with Restore, or from a
// signal handler with WriteTerminalPutBackForSignal.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/ports.h"
#include "terminal/code_page_437.h"
#include "terminal/screen_renderer.h"
#include "terminal/terminal_family.h"
#include "terminal/terminal_replies.h"

namespace veldanor::platform {

// What a TerminalDisplay needs to know about its terminal.
struct TerminalProfile {
  TerminalFamily family = TerminalFamily::Xterm;
  const GlyphBytes* glyphs = nullptr;  // nullptr: UTF-8
  // The terminal's answers: the cursor style for the put-back.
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

  // Puts the terminal back (see ScreenRenderer::PutBackBytes), leaving the
  // cursor where the last Show placed it. Does nothing when nothing was
  // drawn; a later Show draws everything again (for a resume).
  void Restore();

  int fd() const { return fd_; }
  // True when the last update that sent anything scrolled the screen (the
  // model's scrolls replayed on the terminal, or the rows drawn again).
  bool last_update_scrolled() const { return last_update_scrolled_; }
  // Every byte this display has written, for measurements.
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  // The changes since the last update, or everything, with the bells
  // pending before them, in one write.
  void Update(const TextScreen& screen, bool everything);
  void Send(const std::string& bytes);
  void NoteScrolls(const TextScreen& screen, const std::string& update);
  void PublishPutBack();
  void FollowTerminal();

  int fd_;
  bool owns_fd_;
  const TerminalReplies* replies_;
  ScreenRenderer renderer_;
  std::string pending_;                      // bells and the changes before them, not yet sent
  const TextScreen* last_screen_ = nullptr;  // the model of the last Show
  std::uint64_t bytes_written_ = 0;
  std::uint64_t scroll_count_sent_ = 0;  // the model's scrolls when the last update went out
  bool last_update_scrolled_ = false;
};

// For signal handlers: writes, with write(2) alone, the restore bytes of the
// TerminalDisplay that showed the screen last (precomputed after each Show)
// to that display's terminal, or to fd. Does nothing when no display has
// drawn anything or the last one was restored. Async-signal-safe.
void WriteTerminalPutBackForSignal();
void WriteTerminalPutBackForSignal(int fd);

}  // namespace veldanor::platform
