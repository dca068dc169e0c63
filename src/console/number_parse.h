// Reading one numeric field from a typed line and rounding it to a Single.
// ParseNumericField and ConvertToSingle raise the field's errors ("Overflow",
// "Type mismatch") like any failing operation. The number input, the one
// place where those errors are caught (its error hook sends them to its redo
// step), takes them as values from the Try forms instead, so that a rejected
// line costs no unwinding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/single.h"
#include "runtime/run_time_error.h"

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

// ParseNumericField with its error as a value: error is kNoError and field
// the result, or error is what ParseNumericField raises (field unset).
struct FieldOutcome {
  NumericField field;
  MessageCode error;
};
FieldOutcome TryParseNumericField(const std::uint8_t* line, std::size_t start);

// Rounds to binary32, to nearest, ties to even; subnormals and zero without a
// message. Raises "Overflow" at magnitudes of 3.4028235677973366E+38 (half
// way between the largest binary32 value and 2^128) or more.
Single ConvertToSingle(double value);

// ConvertToSingle with its error as a value: nothing where it raises "Overflow".
std::optional<Single> TryConvertToSingle(double value);

}  // namespace veldanor
