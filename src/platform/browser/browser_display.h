// The screen model shown in the page's terminal widget, and standard output,
// which in the page is that same widget (as standard output is the terminal
// in an ordinary run). The bytes are those that a real terminal gets: the
// same ScreenRenderer makes them, so the widget shows the same cells. The
// widget's erases give the cells the background colour set but its own
// foreground, so every blank is written there.
#pragma once

#include "console/console.h"
#include "console/ports.h"
#include "terminal/screen_renderer.h"

namespace veldanor::platform::browser {

// A Display whose terminal is the page's widget. Show sends the changes since
// the last Show in one piece; Restore puts the widget's modes back at the end.
class BrowserDisplay final : public Display {
 public:
  BrowserDisplay() = default;
  ~BrowserDisplay() override;
  BrowserDisplay(const BrowserDisplay&) = delete;
  BrowserDisplay& operator=(const BrowserDisplay&) = delete;

  void Show(const TextScreen& screen) override;
  void Repaint(const TextScreen& screen) override;
  void Beep() override;

  // No scroll region, SGR 0, autowrap on, the default cursor shape, cursor
  // shown where the last Show left it. Does nothing when nothing was drawn.
  void Restore();

 private:
  ScreenRenderer renderer_{TerminalFamily::Xterm, nullptr, true, false};
};

// Start-up's guard of the page's display: a BrowserDisplay handed to the
// Console for the run; at the end the model is shown one last time (once
// the console has drawn), then the widget's modes are put back.
// memory_failed: set when memory ran out in the dialogue; the widget is then
// put back as it stands, and it is set when memory runs out for the last
// update or for the put-back.
class BrowserDisplayGuard {
 public:
  BrowserDisplayGuard(Console& console, bool& memory_failed);
  ~BrowserDisplayGuard();
  BrowserDisplayGuard(const BrowserDisplayGuard&) = delete;
  BrowserDisplayGuard& operator=(const BrowserDisplayGuard&) = delete;

 private:
  Console& console_;
  BrowserDisplay display_;
  bool& memory_failed_;
};

// Standard output in the page: its bytes go to the terminal widget.
class BrowserOutputStream final : public OutputStream {
 public:
  void Write(std::string_view bytes) override;
};

}  // namespace veldanor::platform::browser
