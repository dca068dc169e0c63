// Fuzzes the number parser and the conversion to Single with arbitrary lines,
// as the number input calls them: a field that is accepted ends inside the
// line and has a finite binary32 value, a rejected one returns "Overflow" or
// "Type mismatch" and nothing else, and the hardware and the software
// arithmetic give the same outcome bit for bit.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/extended_arithmetic.h"
#include "console/number_parse.h"
#include "errors/run_time_error.h"

namespace {

using namespace veldanor;

// What the number input makes of a line: the field and its Single, or the
// error returned.
struct Outcome {
  NumericField field;
  Single single = 0;
  MessageCode error = kNoError;
};

Outcome ReadField(const std::vector<std::uint8_t>& line, DecimalArithmetic arithmetic) {
  const NumericField field = ParseNumericField(line.data(), 0, arithmetic);
  if (field.error != kNoError) return {.error = field.error};
  const SingleValue single = ConvertToSingle(field.value);
  if (single.error != kNoError) return {.error = single.error};
  return {.field = field, .single = single.value};
}

bool SameOutcome(const Outcome& a, const Outcome& b) {
  return std::bit_cast<std::uint64_t>(a.field.value) ==
             std::bit_cast<std::uint64_t>(b.field.value) &&
         std::bit_cast<std::uint32_t>(a.single) == std::bit_cast<std::uint32_t>(b.single) &&
         a.field.next_index == b.field.next_index && a.field.terminator == b.field.terminator &&
         a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The line editor never stores code 0 in a line and holds at most 255 codes.
  std::vector<std::uint8_t> line;
  for (std::size_t i = 0; i < size && line.size() < 255; ++i)
    line.push_back(data[i] == 0 ? 254 : data[i]);
  line.push_back(0);

  const Outcome outcome = ReadField(line, DecimalArithmetic::kSoftware);
  if (outcome.error != kNoError) {
    if (outcome.error != kOverflow && outcome.error != kTypeMismatch) std::abort();
  } else {
    const NumericField& field = outcome.field;
    if (field.next_index >= line.size()) std::abort();
    if (field.terminator != line[field.next_index]) std::abort();
    if (!std::isfinite(field.value) || !std::isfinite(outcome.single)) std::abort();
  }
  if (HardwareExtendedAvailable() &&
      !SameOutcome(outcome, ReadField(line, DecimalArithmetic::kHardware)))
    std::abort();
  return 0;
}
