// Printing of text and number items with the fit rule: an item that does not
// fit in the rest of the row starts on the next row. The conversion dialogue
// prints everything it shows through these two operations.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/single.h"

namespace veldanor {

// What follows an item: nothing (Semicolon: the next item continues behind
// it) or the end of the row (Newline: one carriage return).
enum class PrintTerminator { Semicolon, Newline };

// Writes one text item: the codes exactly as given, no quotes, no spaces.
// Fit rule: when the item is longer than the room left in the row (measured
// at OutputColumn, the stream column when standard output is redirected) and
// the cursor is not in column 1, the row is ended first. Items longer than a
// row wrap by the screen's own rule.
void PrintText(Console& console, std::string_view text, PrintTerminator terminator);

// Writes one number item: the text of FormatSingle (sign character first)
// followed by one space, under the same fit rule.
void PrintNumber(Console& console, Single value, PrintTerminator terminator);

}  // namespace veldanor
