// Reading one numeric field from a typed line and rounding it to a Single.
// The number input calls ParseNumericField and ConvertToSingle with the error
// hook set, so "Overflow" and "Type mismatch" lead to a redo of the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/single.h"

namespace veldanor {

struct NumericField {
  double value;             // the field as binary64
  std::size_t next_index;   // index of the terminator (behind the field and its blanks)
  std::uint8_t terminator;  // the character reached; 0 at the end of the line
};

// Parses the field that starts at line[start] (blanks skipped first): the
// decimal form (blanks ignored inside, sign, digits with one point, E or D
// exponent) or the radix form (&H, &O, &), an optional type suffix ! # % &,
// then blanks up to the terminator. line holds codes 1..255 and ends with 0.
// Raises "Overflow" (6) when the value does not fit binary64 or the radix
// digits exceed 32 bits, "Type mismatch" (13) on a suffix the field breaks.
NumericField ParseNumericField(const std::uint8_t* line, std::size_t start);

// Rounds to binary32, to nearest, ties to even; subnormals and zero without a
// message. Raises "Overflow" at magnitudes of 3.4028235677973366E+38 (half
// way between the largest binary32 value and 2^128) or more.
Single ConvertToSingle(double value);

}  // namespace veldanor
