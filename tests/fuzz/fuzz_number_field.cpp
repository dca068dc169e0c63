// Fuzzes the number parser and the conversion to Single with arbitrary lines,
// as the number input calls them: a field that is not rejected ends inside
// the line and has a finite binary32 value, a rejected one says "Overflow"
// or "Type mismatch" and holds nothing else, and the hardware and the
// software arithmetic give the same field bit for bit.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/extended_arithmetic.h"
#include "console/number_environment.h"
#include "console/number_parse.h"
#include "runtime/run_time_error.h"

namespace {

using namespace veldanor;

NumericField ReadField(const std::vector<std::uint8_t>& line, bool software) {
  SetUpNumberEnvironment(software);
  return ConvertToSingle(ParseNumericField(line.data(), 0));
}

bool SameField(const NumericField& a, const NumericField& b) {
  return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value) &&
         std::bit_cast<std::uint32_t>(a.single) == std::bit_cast<std::uint32_t>(b.single) &&
         a.next_index == b.next_index && a.terminator == b.terminator && a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The line editor never stores code 0 in a line and holds at most 255 codes.
  std::vector<std::uint8_t> line;
  for (std::size_t i = 0; i < size && line.size() < 255; ++i)
    line.push_back(data[i] == 0 ? 254 : data[i]);
  line.push_back(0);

  const NumericField field = ReadField(line, true);
  if (field.error != kNoError) {
    if (field.error != kOverflow && field.error != kTypeMismatch) std::abort();
    if (!SameField(field, NumericField{.error = field.error})) std::abort();
  } else {
    if (field.next_index >= line.size()) std::abort();
    if (field.terminator != line[field.next_index]) std::abort();
    if (!std::isfinite(field.value) || !std::isfinite(field.single)) std::abort();
  }
  if (HardwareExtendedAvailable() && !SameField(field, ReadField(line, false))) std::abort();
  return 0;
}
