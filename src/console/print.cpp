// PrintText and PrintNumber: build the item, apply the fit rule, write the
// characters through OutputChar (the screen, or redirected standard output),
// then the terminator.
#include "console/print.h"

#include <algorithm>
#include <string>

#include "console/number_text.h"
#include "console/text_screen.h"

namespace veldanor {
namespace {

// The line width W. Printing happens after the console's first use (the
// dialogue clears the screen first); before it, the width is the one the
// set-up will take.
int LineWidth(const Console& console) {
  if (console.state.set_up) return console.screen.width;
  if (console.state.width < 1) return 80;
  return std::min(console.state.width, kMaxScreenWidth);
}

// Puts a text that fits in the rest of the row and holds no code below 32
// straight into the cells; the same result as WriteChar for each code.
void WriteBlock(Console& console, std::string_view item) {
  TextScreen& screen = console.screen;
  for (char c : item) {
    screen.Cell(screen.cursor_row, screen.cursor_column) =
        ScreenCell{static_cast<std::uint8_t>(c), screen.attribute};
    ++screen.cursor_column;
  }
}

bool HasControlCode(std::string_view item) {
  return std::any_of(item.begin(), item.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32; });
}

void PrintItem(Console& console, std::string_view item, PrintTerminator terminator) {
  // Printing on the screen is a screen operation: the set-up comes first, so
  // that the fit rule measures from the start-up cursor position.
  if (!console.stdout_redirected) SetUpScreen(console);
  // Step 1: the fit rule. room is 0 .. W; the empty item always fits.
  const int column = OutputColumn(console);
  const int room = LineWidth(console) + 1 - column;
  const auto length = static_cast<long long>(item.size());
  if (length > room && column != 1) {
    // On the screen this is AdvanceLine. In a redirected stream the row ends
    // with the stream's own line end, so the screen stays untouched.
    if (console.stdout_redirected) {
      OutputChar(console, 13);
    } else {
      AdvanceLine(console);
    }
  }
  // Step 2: the characters.
  if (!console.stdout_redirected && !item.empty() &&
      length <= LineWidth(console) + 1 - OutputColumn(console) && !HasControlCode(item)) {
    WriteBlock(console, item);
  } else {
    for (char c : item) OutputChar(console, static_cast<std::uint8_t>(c));
  }
  // Step 3: the terminator. One carriage return also ends a full row
  // (column W + 1): no empty row results.
  if (terminator == PrintTerminator::Newline) OutputChar(console, 13);
}

}  // namespace

void PrintText(Console& console, std::string_view text, PrintTerminator terminator) {
  PrintItem(console, text, terminator);
}

void PrintNumber(Console& console, Single value, PrintTerminator terminator) {
  std::string item = FormatSingle(value);
  item += ' ';
  PrintItem(console, item, terminator);
}

}  // namespace veldanor
