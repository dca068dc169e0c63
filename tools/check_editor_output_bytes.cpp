// Measures the bytes the terminal receives from the line editor: per typed
// character at the end of a line, and per edit in the middle of a long line
// (insert, overwrite, delete), against a view that rewrites the whole line
// after every edit. Each key is typed after a pause, so each is one update.
// Fails when the terminal display sends more for an edit than the view that
// resends the line from the change, or as much for a typed character as the
// view that resends the whole line.
// Built and run with the suite (the test tools/check_editor_output_bytes).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "console/line_editor.h"
#include "console/scripted_keys.h"
#include "console/text_screen.h"
#include "platform/posix/terminal_display.h"
#include "terminal/key_decoder.h"

namespace {

using veldanor::TextScreen;

constexpr int kPromptLength = 25;
constexpr int kLineRowFirst = 1;
constexpr int kLineRows = 4;

// How much of the line a view sends again at each update.
enum class Resend {
  Changes,     // only the cells that differ (what the terminal display does)
  FromChange,  // every cell from the first changed one to the end of the line
  WholeLine,   // every cell the line covers, now or before the edit
};

// Shows the model through the terminal renderer and counts its bytes. For
// the two comparison views the cells that such a view would send again are
// first spoilt in the renderer's copy, so that it sends them.
class MeasuringDisplay : public veldanor::Display {
 public:
  explicit MeasuringDisplay(Resend resend) : resend_(resend) {}
  void Show(const TextScreen& screen) override {
    const int extent = LineExtent(screen);
    if (resend_ != Resend::Changes && !previous_.cells.empty()) {
      int first = 0;
      if (resend_ == Resend::FromChange) {
        first = std::max(extent, previous_extent_);
        for (int i = 0; i < std::max(extent, previous_extent_); ++i) {
          if (!(LineCell(screen, i) == LineCell(previous_, i))) {
            first = i;
            break;
          }
        }
      }
      TextScreen spoilt = screen;
      for (int i = first; i < std::max(extent, previous_extent_); ++i)
        LineCell(spoilt, i).code ^= 0x80;
      renderer_.Render(spoilt);
    }
    bytes += renderer_.Render(screen).size();
    previous_ = screen;
    previous_extent_ = extent;
  }
  void Repaint(const TextScreen& screen) override { bytes += renderer_.RenderAll(screen).size(); }
  void Beep() override {}
  std::size_t bytes = 0;

 private:
  static veldanor::ScreenCell& LineCell(TextScreen& screen, int i) {
    const int cell = kPromptLength + i;
    return screen.Cell(kLineRowFirst + cell / screen.width, 1 + cell % screen.width);
  }
  static const veldanor::ScreenCell& LineCell(const TextScreen& screen, int i) {
    const int cell = kPromptLength + i;
    return screen.Cell(kLineRowFirst + cell / screen.width, 1 + cell % screen.width);
  }
  // Cells from the line's start up to its last non-blank cell.
  static int LineExtent(const TextScreen& screen) {
    int extent = 0;
    for (int i = 0; i < kLineRows * screen.width - kPromptLength; ++i) {
      if (LineCell(screen, i).code != ' ') extent = i + 1;
    }
    return extent;
  }
  Resend resend_;
  TextScreen previous_;
  int previous_extent_ = 0;
  veldanor::platform::ScreenRenderer renderer_;
};

struct Figures {
  double typing, insert, overwrite, remove;
};

// Bytes per step of each scenario; the set-up steps are not counted.
Figures Measure(Resend resend) {
  using veldanor::testkit::ScriptedKeys;
  namespace scan = veldanor::scan;
  constexpr int kLong = 200, kEdits = 20;
  Figures figures{};
  auto run = [&](auto prepare, auto edit) {
    veldanor::Console console;
    MeasuringDisplay display(resend);
    ScriptedKeys keys;
    console.display = &display;
    console.keys = &keys;
    veldanor::ClearScreen(console);
    for (int i = 0; i < kPromptLength; ++i) veldanor::WriteChar(console, 'p');
    prepare(keys);
    keys.Extended(scan::kF1);  // marks the end of the set-up: counted from here
    ScriptedKeys edits;
    edit(edits);
    std::size_t before = 0;
    // Play the set-up first, then the edits, reading the byte count between.
    struct Switch : veldanor::KeySource {
      ScriptedKeys *first = nullptr, *second = nullptr;
      MeasuringDisplay* display = nullptr;
      std::size_t* mark = nullptr;
      bool switched = false;
      bool KeyWaiting() override { return Current().KeyWaiting(); }
      std::optional<veldanor::Key> ReadKey() override {
        auto key = Current().ReadKey();
        if (!key && !switched) {
          switched = true;
          *mark = display->bytes;
          key = second->ReadKey();
        }
        return key;
      }
      void DiscardKeys() override {}
      ScriptedKeys& Current() { return switched ? *second : *first; }
    } source;
    source.first = &keys;
    source.second = &edits;
    source.display = &display;
    source.mark = &before;
    console.keys = &source;
    edits.Enter();
    veldanor::LineEditor(console);
    return static_cast<double>(display.bytes - before) / kEdits;
  };
  const auto long_line = [&](ScriptedKeys& k) {
    // Varied text, so that a shifted tail really differs cell by cell.
    for (int i = 0; i < kLong; ++i)
      k.Type(std::string(1, static_cast<char>('0' + i * 7 % 10))).Pause();
    for (int i = 0; i < kLong / 2; ++i) k.Extended(scan::kLeft);
    k.Pause();
  };
  figures.typing = run([&](ScriptedKeys& k) { k.Type(std::string(kLong - kEdits, '7')).Pause(); },
                       [&](ScriptedKeys& k) {
                         for (int i = 0; i < kEdits; ++i) k.Type("8").Pause();
                       });
  figures.insert = run(
      [&](ScriptedKeys& k) {
        long_line(k);
        k.Extended(scan::kIns).Pause();
      },
      [&](ScriptedKeys& k) {
        for (int i = 0; i < kEdits; ++i) k.Type("8").Pause();
      });
  figures.overwrite = run(long_line, [&](ScriptedKeys& k) {
    for (int i = 0; i < kEdits; ++i) k.Type("8").Pause();
  });
  figures.remove = run(long_line, [&](ScriptedKeys& k) {
    for (int i = 0; i < kEdits; ++i) k.Extended(scan::kDel).Pause();
  });
  return figures;
}

}  // namespace

int main() {
  const Figures changes = Measure(Resend::Changes);
  const Figures from_change = Measure(Resend::FromChange);
  const Figures whole = Measure(Resend::WholeLine);
  std::printf("bytes to the terminal per update, line of 200 after a 25-character prompt\n");
  std::printf("%-28s %8s %12s %11s %14s\n", "", "changes", "from change", "whole line",
              "whole / from");
  const auto row = [](const char* name, double a, double b, double c) {
    std::printf("%-28s %8.1f %12.1f %11.1f %14.1f\n", name, a, b, c, c / b);
  };
  row("typed character at the end", changes.typing, from_change.typing, whole.typing);
  row("insert in the middle", changes.insert, from_change.insert, whole.insert);
  row("overwrite in the middle", changes.overwrite, from_change.overwrite, whole.overwrite);
  row("Del in the middle", changes.remove, from_change.remove, whole.remove);
  const bool ok = from_change.typing < whole.typing && changes.typing < whole.typing &&
                  changes.typing <= from_change.typing && changes.insert <= from_change.insert &&
                  changes.overwrite <= from_change.overwrite &&
                  changes.remove <= from_change.remove;
  if (!ok) std::printf("FAILED: the terminal display sends more than it needs\n");
  return ok ? 0 : 1;
}
