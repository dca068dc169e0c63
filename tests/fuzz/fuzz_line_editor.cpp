// Fuzzes the line editor with arbitrary key sequences on a small screen.
// Invariants: the line holds at most 255 codes and the cursor index stays in
// it; the screen cursor stays in the grid; no cell holds a code that output
// treats as a control function; and the terminal drawn step by step shows
// the same as a full repaint of the model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>

#include "console/line_editor.h"
#include "console/text_screen.h"
#include "errors/message_table.h"
#include "errors/run_time_error.h"
#include "harness/vterm_harness.h"
#include "platform/posix/terminal_display.h"

namespace {

using namespace veldanor;

// Keys from the fuzz input: each key is two bytes (character, scan); a
// character byte of 0 gives an extended key. Bit 0 of a third byte, read
// after every key, says whether the next key counts as "waiting".
class FuzzedKeys : public KeySource {
 public:
  FuzzedKeys(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 2 < size; i += 3) {
      keys_.push_back({Key{data[i], data[i + 1]}, (data[i + 2] & 1) != 0});
    }
  }
  bool KeyWaiting() override { return !keys_.empty() && keys_.front().waiting; }
  std::optional<Key> ReadKey() override {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  void DiscardKeys() override { keys_.clear(); }

 private:
  struct Entry {
    Key key;
    bool waiting;
  };
  std::deque<Entry> keys_;
};

// Draws every Show into an emulated terminal, as the real display would.
class EmulatedDisplay : public Display {
 public:
  EmulatedDisplay(int rows, int cols) : terminal(rows, cols) {}
  void Show(const TextScreen& screen) override { terminal.Feed(renderer.Render(screen)); }
  void Repaint(const TextScreen& screen) override { terminal.Feed(renderer.RenderAll(screen)); }
  void Beep() override {}
  veldanor::testkit::VirtualTerminal terminal;
  platform::ScreenRenderer renderer;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsControlFunction(std::uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

void CheckScreen(const Console& console) {
  const TextScreen& screen = console.screen;
  Check(screen.cursor_row >= 1 && screen.cursor_row <= screen.height);
  Check(screen.cursor_column >= 1 && screen.cursor_column <= screen.width + 1);
  for (const ScreenCell& cell : screen.cells) Check(!IsControlFunction(cell.code));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: the screen size; second: which streams are redirected.
  const int cols = 8 + data[0] % 16;
  const int rows = 3 + (data[0] >> 4) % 6;
  Console console;
  console.state.width = cols;
  console.state.height = rows;
  console.stdin_redirected = (data[1] & 1) != 0;
  FuzzedKeys keys(data + 2, size - 2);
  EmulatedDisplay display(rows, cols);
  console.keys = &keys;
  console.display = &display;
  ClearScreen(console);
  for (int line = 0; line < 1000; ++line) {
    try {
      const LineBuffer buffer = LineEditor(console);
      Check(buffer.length >= 0 && buffer.length <= kMaxLineLength);
      Check(buffer.cursor >= 0 && buffer.cursor <= buffer.length);
      Check(buffer.text[static_cast<std::size_t>(buffer.length)] == 0);
      for (int i = 0; i < buffer.length; ++i) Check(buffer.text[static_cast<std::size_t>(i)] != 0);
    } catch (const RunTimeError& error) {
      // The end of the input, or the break.
      Check(error.code == kInputPastEndOfFile || error.code == kBreakMessage);
      break;
    }
    CheckScreen(console);
    WriteChar(console, 13);
  }
  CheckScreen(console);
  // Step by step, then from nothing: the two terminals must agree cell by cell.
  FlushDisplay(console);
  veldanor::testkit::VirtualTerminal repainted(rows, cols);
  platform::ScreenRenderer fresh;
  repainted.Feed(fresh.RenderAll(console.screen));
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= cols; ++column) {
      const veldanor::testkit::TermCell a = display.terminal.Cell(row, column);
      const veldanor::testkit::TermCell b = repainted.Cell(row, column);
      Check(a.character == b.character && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink);
    }
  }
  Check(display.terminal.cursor_row() == repainted.cursor_row());
  Check(display.terminal.cursor_column() == repainted.cursor_column());
  return 0;
}
