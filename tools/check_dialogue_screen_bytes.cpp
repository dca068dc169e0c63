// Measures the bytes the terminal receives over a typical run of the real
// conversion dialogue (5, 36 and 27.5, then Enter), each key typed after a
// pause so that each is one update: incrementally, as the terminal display
// sends them, against a full repaint at each update. Fails when the
// incremental updates are not well below the repaints.
// Built and run with the suite (the test tools/check_dialogue_screen_bytes).
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/fakes.h"
#include "console/scripted_keys.h"
#include "conversion/dialogue.h"
#include "platform/posix/terminal_display.h"
#include "runtime/termination.h"

namespace {

using veldanor::TextScreen;
using veldanor::testkit::ScriptedKeys;

// Shows the model through the terminal renderer, and through a fresh one
// (a full repaint) at the same points, counting the bytes of both.
class MeasuringDisplay : public veldanor::Display {
 public:
  explicit MeasuringDisplay(const ScriptedKeys& keys) : keys_(keys) {}
  void Show(const TextScreen& screen) override {
    const std::size_t size = renderer_.Render(screen).size();
    sizes.push_back(size);
    keys_read.push_back(keys_.keys_read);
    incremental += size;
    veldanor::platform::ScreenRenderer fresh;
    repainted += fresh.Render(screen).size();
  }
  void Repaint(const TextScreen& screen) override {
    incremental += renderer_.RenderAll(screen).size();
  }
  void Beep() override {}

  std::size_t incremental = 0;     // the Show before each key wait
  std::size_t repainted = 0;       // a full repaint at each of those points
  std::vector<std::size_t> sizes;  // of each update; the first draws every cell
  std::vector<int> keys_read;      // keys read before each update

 private:
  const ScriptedKeys& keys_;
  veldanor::platform::ScreenRenderer renderer_;
};

}  // namespace

int main() {
  using namespace veldanor;
  Console console;
  testkit::SetTerminalSize(console, 80, 25);
  ScriptedKeys keys;
  MeasuringDisplay display(keys);
  console.display = &display;
  console.keys = &keys;
  // Each answer: a pause at the prompt, then every character after a pause.
  for (std::string_view answer : {"5", "36", "27.5", ""}) {
    keys.Pause();
    for (char c : answer) keys.Type(std::string_view(&c, 1)).Pause();
    keys.Enter();
  }
  try {
    ConversionDialogue(console);
  } catch (const RunTimeError&) {
  }
  display.Show(console.screen);  // the last update, as at the end of a run

  // The update after one typed character: the one after the last digit of
  // the seconds ("5" of "27.5"), the ninth key.
  std::size_t per_character = 0;
  for (std::size_t i = 0; i < display.sizes.size(); ++i) {
    if (display.keys_read[i] == 9) {
      per_character = display.sizes[i];
      break;
    }
  }
  const std::size_t shows = display.sizes.size();
  std::printf(
      "dialogue screen: %zu bytes incrementally over %zu updates (the first %zu), %zu bytes with "
      "a full repaint each (%.1fx); one typed character: %zu bytes, a full repaint %zu bytes\n",
      display.incremental, shows, display.sizes.front(), display.repainted,
      static_cast<double>(display.repainted) / static_cast<double>(display.incremental),
      per_character, display.repainted / shows);
  const bool ok = display.incremental * 5 < display.repainted && per_character < 40;
  if (!ok) std::printf("FAILED: the incremental updates are too large\n");
  return ok ? 0 : 1;
}
