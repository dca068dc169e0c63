// PrintText and PrintNumber: build the item, apply the fit rule, write the
// characters through OutputChar (the screen, or redirected standard output),
// then the terminator.
#include "console/print.h"

#include <string>

#include "console/number_text.h"
#include "console/text_screen.h"

namespace veldanor {
namespace {

// The line width W. Printing happens after the console's first use (the
// dialogue clears the screen first); before it, the width is the one the
// set-up will take.
int LineWidth(const Console& console) {
  return console.state.set_up ? console.screen.width : SetUpGridSize(console.state).width;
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
  OutputText(console, item);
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
