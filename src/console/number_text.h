// The printed form of a Single: sign character, then 7 significant digits
// of the exact decimal value with halves upward, trailing zeros removed, in
// fixed or scientific notation.
#pragma once

#include <string>

#include "console/single.h"

namespace veldanor {

// The text without the trailing space that PrintNumber adds; it always
// begins with the sign character (" " or "-").
std::string FormatSingle(Single value);

}  // namespace veldanor
