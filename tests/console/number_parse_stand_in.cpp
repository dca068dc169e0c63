// TEMPORARY stand-in for the number core (decimal fields, "%" suffix,
// overflow), so that the number input can be tested before the real parser
// lands; removed at the merge.
#include <cmath>
#include <cstdlib>
#include <string>

#include "console/number_parse.h"
#include "runtime/run_time_error.h"

namespace veldanor {

NumericField ParseNumericField(const std::uint8_t* line, std::size_t start, TargetType) {
  std::size_t i = start;
  auto blank = [&](std::uint8_t c) { return c == ' ' || c == 9 || c == 10; };
  while (blank(line[i])) ++i;
  std::string digits;
  bool point = false, exponent = false;
  for (;; ++i) {
    const char c = static_cast<char>(line[i]);
    if (c == ' ') continue;
    if ((c >= '0' && c <= '9') || ((c == '+' || c == '-') && (digits.empty() || exponent))) {
      digits += c;
    } else if (c == '.' && !point && !exponent) {
      point = true;
      digits += c;
    } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !exponent) {
      exponent = true;
      digits += 'e';
    } else {
      break;
    }
  }
  if (line[i] == '%' && (point || exponent)) RaiseRunTimeError(kTypeMismatch);
  if (line[i] == '%' || line[i] == '!' || line[i] == '#') ++i;
  const double value = std::strtod(digits.c_str(), nullptr);
  if (std::isinf(value)) RaiseRunTimeError(kOverflow);
  while (blank(line[i])) ++i;
  return NumericField{value, i, line[i]};
}

Single ConvertToSingle(double value) {
  if (std::fabs(value) >= 3.4028235677973366e38) RaiseRunTimeError(kOverflow);
  return static_cast<Single>(value);
}

}  // namespace veldanor
