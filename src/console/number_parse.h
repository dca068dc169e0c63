// TEMPORARY: the number parser's interface as agreed, until the number core
// lands on main (its header replaces this one at the merge; a test-only
// stand-in implements it meanwhile).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/single.h"

namespace veldanor {

enum class TargetType { Single, Double, Integer, Long };

struct NumericField {
  double value;
  std::size_t next_index;
  std::uint8_t terminator;
};

NumericField ParseNumericField(const std::uint8_t* line, std::size_t start, TargetType target);
Single ConvertToSingle(double value);

}  // namespace veldanor
