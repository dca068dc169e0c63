// Fuzzes the number parser and the conversion to Single with arbitrary lines:
// the result must be a finite binary32 value, an error may only be
// "Overflow" or "Type mismatch", and the field must end inside the line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/number_parse.h"
#include "runtime/run_time_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veldanor;
  // The line editor never stores code 0 in a line and holds at most 255 codes.
  std::vector<std::uint8_t> line;
  for (std::size_t i = 0; i < size && line.size() < 255; ++i)
    line.push_back(data[i] == 0 ? 254 : data[i]);
  line.push_back(0);
  try {
    const NumericField field = ParseNumericField(line.data(), 0);
    if (field.next_index >= line.size()) std::abort();
    if (field.terminator != line[field.next_index]) std::abort();
    if (!std::isfinite(field.value)) std::abort();
    const Single value = ConvertToSingle(field.value);
    if (!std::isfinite(value)) std::abort();
  } catch (const RunTimeError& error) {
    if (error.code != kOverflow && error.code != kTypeMismatch) std::abort();
  }
  return 0;
}
