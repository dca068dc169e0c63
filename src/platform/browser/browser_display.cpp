#include "platform/browser/browser_display.h"

#include <new>

#include "platform/browser/browser_bridge.h"

namespace veldanor::platform::browser {

BrowserDisplay::~BrowserDisplay() {
  Restore();
}

void BrowserDisplay::Show(const TextScreen& screen) {
  WriteToTerminal(renderer_.Render(screen));
}

void BrowserDisplay::Repaint(const TextScreen& screen) {
  WriteToTerminal(renderer_.RenderAll(screen));
}

void BrowserDisplay::Beep() {
  WriteToTerminal("\a");
}

void BrowserDisplay::Restore() {
  if (!renderer_.entered()) return;
  WriteToTerminal(renderer_.PutBackBytes());
  renderer_.Forget();
}

BrowserDisplayGuard::BrowserDisplayGuard(Console& console, bool& memory_failed)
    : console_(console), memory_failed_(memory_failed) {
  console_.display = &display_;
}

BrowserDisplayGuard::~BrowserDisplayGuard() {
  if (console_.state.set_up && !memory_failed_) {
    try {
      display_.Show(console_.screen);
    } catch (const std::bad_alloc&) {
      memory_failed_ = true;
    }
  }
  try {
    display_.Restore();
  } catch (const std::bad_alloc&) {
    // The put-back's bytes found no memory, and nothing of them was
    // written: the run ends with "Out of memory", and the put-back is tried
    // once more, as the terminal's own put-back is.
    memory_failed_ = true;
    display_.Restore();
  }
  console_.display = nullptr;
}

void BrowserOutputStream::Write(std::string_view bytes) {
  WriteToTerminal(bytes);
}

}  // namespace veldanor::platform::browser
