// The page's platform of the run (run.h, the browser build, make web): the
// terminal widget. The page has no environment (so no NO87 and no TERM), no
// signals, no redirection and no terminal settings (the widget hands over
// every key), and its streams cannot fail: its one guard is the display's
// put-back. The widget is 80 x 25 and starts empty with the cursor at the
// top left; standard input and output are the widget. When the run ends the
// page is told the exit status.
#include <memory>
#include <optional>

#include "console/console.h"
#include "platform/browser/browser_bridge.h"
#include "platform/browser/browser_display.h"
#include "platform/browser/browser_keyboard.h"
#include "runtime/run.h"

namespace veldanor {
namespace {

namespace browser = platform::browser;

class PageGuards final : public PlatformGuards {
 public:
  void OpenDisplay(Console&) override {}
  void MakeKeys(Console& console) override {
    keys_ = std::make_unique<browser::BrowserKeySource>();
    console.keys = keys_.get();
  }
  void UseDisplay(Console& console, bool& memory_failed) override {
    display_guard_.emplace(console, memory_failed);
  }
  void PutBackDisplay() override { display_guard_.reset(); }

 private:
  std::unique_ptr<browser::BrowserKeySource> keys_;
  std::optional<browser::BrowserDisplayGuard> display_guard_;
};

class PagePlatform final : public Platform {
 public:
  OutputStream& StandardOutput() override { return standard_output_; }
  std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment&) override {
    return std::make_unique<PageGuards>();
  }

 private:
  browser::BrowserOutputStream standard_output_;
};

}  // namespace
}  // namespace veldanor

int main() {
  veldanor::PagePlatform platform;
  veldanor::platform::browser::ReportEnd(veldanor::Run(platform, {}));
  return 0;
}
