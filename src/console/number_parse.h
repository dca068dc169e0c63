// Reading one numeric field from a typed line and rounding it to a Single.
// The number input calls ParseNumericField and then ConvertToSingle; the
// tests, the fuzzer and the benchmarks call the same two. Both are pure: the
// arithmetic is a parameter, and a field that cannot be used comes back with
// its error ("Overflow", "Type mismatch"), which the number input shows
// before it asks for the line again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/decimal_arithmetic.h"
#include "console/single.h"
#include "errors/run_time_error.h"

namespace veldanor {

// One field of a typed line.
struct NumericField {
  double value = 0.0;            // the field as binary64
  std::size_t next_index = 0;    // index of the terminator (behind the field and its blanks)
  std::uint8_t terminator = 0;   // the character reached; 0 at the end of the line
  MessageCode error = kNoError;  // not kNoError: the field cannot be used, the rest is 0
};

// A binary64 value rounded to a Single, or the error that prevents it.
struct SingleValue {
  Single value = 0;
  MessageCode error = kNoError;
};

// Reads the field that starts at line[start] (blanks skipped first): the
// decimal form (blanks ignored inside, sign, digits with one point, E or D
// exponent) or the radix form (&H, &O, &), an optional type suffix ! # % &,
// then blanks up to the terminator. line holds codes 1..255 and ends with 0.
// The decimal form is scaled with `arithmetic`. The error is "Overflow" (6)
// when the value does not fit binary64 or the radix digits exceed 32 bits,
// "Type mismatch" (13) on a suffix the field breaks.
NumericField ParseNumericField(const std::uint8_t* line, std::size_t start,
                               DecimalArithmetic arithmetic);

// Rounds to binary32, to nearest, ties to even; subnormals and zero without a
// message. "Overflow" at magnitudes of 3.4028235677973366E+38 (half way
// between the largest binary32 value and 2^128) or more.
SingleValue ConvertToSingle(double value);

}  // namespace veldanor
