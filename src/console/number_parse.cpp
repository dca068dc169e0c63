// The field syntax of typed numbers and their conversion to binary64 and then
// binary32. The decimal form is scaled with 64-bit-significand arithmetic,
// on the floating-point unit or in software as the number environment says.
#include "console/number_parse.h"

#include <cmath>
#include <optional>

#include "console/extended_arithmetic.h"
#include "console/number_environment.h"
#include "runtime/run_time_error.h"

namespace veldanor {
namespace {

constexpr int kSignificantDigits = 18;
constexpr int kExponentClamp = 32767;

// Blanks skipped before a field and before its terminator.
bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n';
}
// Blanks ignored anywhere inside the decimal form.
bool IsInnerBlank(std::uint8_t c) {
  return IsBlank(c) || c == '\r';
}
bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

std::uint8_t Upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

bool InRange(double value, double low, double high) {
  return value >= low && value <= high;
}

// A form's value, or the error that ends the field where it is found.
struct FormValue {
  double value = 0.0;
  MessageCode error = kNoError;
};

// What a "%" or "&" suffix demands of the field's value.
FormValue WithIntegerSuffix(std::uint8_t suffix, double value) {
  const bool fits = suffix == '%' ? InRange(value, -32768.0, 32767.0)
                                  : InRange(value, -2147483648.0, 2147483647.0);
  return {value, fits ? kNoError : kTypeMismatch};
}

// ============================== Decimal form ==============================

double ScaleDecimal(std::uint64_t digits, int exponent) {
  return UsingSoftwareArithmetic() ? ScaleDecimalSoftware(digits, exponent)
                                   : ScaleDecimalHardware(digits, exponent);
}

FormValue ParseDecimal(const std::uint8_t* line, std::size_t& i) {
  auto skip_blanks = [&] {
    while (IsInnerBlank(line[i])) ++i;
  };

  // Step 1: sign.
  skip_blanks();
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') {
    negative = line[i] == '-';
    ++i;
  }

  // Step 2: mantissa. D collects the first 18 significant digits; I counts
  // the digits before the point, Z the leading zeros.
  std::uint64_t digits = 0;
  int significant = 0, before_point = 0, leading_zeros = 0;
  bool any_digit = false, point = false, ended = false;
  for (;;) {
    skip_blanks();
    const std::uint8_t c = line[i];
    if (IsDigit(c)) {
      any_digit = true;
      if (!point) ++before_point;
      if (significant == 0 && c == '0') {
        ++leading_zeros;
      } else if (significant < kSignificantDigits) {
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
      }
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      ++i;
    } else if (c == '.') {
      // A second point ends the number; it belongs to the field only while
      // no digit has been read.
      if (!any_digit) ++i;
      ended = true;
      break;
    } else {
      break;
    }
  }

  // Step 3: exponent, E or D, clamped to 32767.
  bool exponent_seen = false;
  int written_exponent = 0;
  if (!ended && (Upper(line[i]) == 'E' || Upper(line[i]) == 'D')) {
    exponent_seen = true;
    ++i;
    skip_blanks();
    bool exponent_negative = false;
    if (line[i] == '+' || line[i] == '-') {
      exponent_negative = line[i] == '-';
      ++i;
    }
    for (;;) {
      skip_blanks();
      if (!IsDigit(line[i])) break;
      written_exponent = written_exponent * 10 + (line[i] - '0');
      if (written_exponent > kExponentClamp) written_exponent = kExponentClamp;
      ++i;
    }
    if (exponent_negative) written_exponent = -written_exponent;
  }

  // Step 4: value. No significant digit gives +0 whatever the sign.
  double value = 0.0;
  if (significant > 0) {
    for (int n = significant; n < kSignificantDigits; ++n) digits *= 10;
    int exponent = written_exponent + before_point - leading_zeros - kSignificantDigits;
    if (exponent < kMinDecimalExponent) exponent = kMinDecimalExponent;
    if (exponent > kMaxDecimalExponent) exponent = kMaxDecimalExponent;
    const double scaled = ScaleDecimal(digits, exponent);
    if (std::isinf(scaled)) return {0.0, kOverflow};
    value = negative ? -scaled : scaled;
  }

  // Step 5: type suffix, after optional blanks.
  skip_blanks();
  const std::uint8_t suffix = line[i];
  if (suffix == '!' || suffix == '#') {
    ++i;
  } else if (suffix == '%' || suffix == '&') {
    ++i;
    if (!any_digit || point || exponent_seen) return {value, kTypeMismatch};
    return WithIntegerSuffix(suffix, value);
  }
  return {value};
}

// =============================== Radix form ===============================

int DigitValue(std::uint8_t c, unsigned base) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (Upper(c) >= 'A' && Upper(c) <= 'F') {
    value = Upper(c) - 'A' + 10;
  }
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// line[i] is the "&".
FormValue ParseRadix(const std::uint8_t* line, std::size_t& i) {
  ++i;
  unsigned base = 8;
  if (Upper(line[i]) == 'H') {
    base = 16;
    ++i;
  } else if (Upper(line[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') {
    negative = line[i] == '-';
    ++i;
  }
  // Digits as an unsigned value of at most 32 bits; no digit leaves 0.
  std::uint64_t magnitude = 0;
  for (int digit; (digit = DigitValue(line[i], base)) >= 0; ++i) {
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFu) return {0.0, kOverflow};
  }

  if (line[i] == '&') {
    // Long suffix: the digits' value with its sign must be a signed 32-bit
    // integer; the 16-bit rule does not apply.
    ++i;
    return WithIntegerSuffix(
        '&', negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude));
  }

  // Two's complement negation in 32 bits, read as signed; when the upper 16
  // bits are zero only the lower 16 count, read as signed 16-bit.
  const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
  double value = (bits >> 16) == 0 ? static_cast<std::int16_t>(bits & 0xFFFFu)
                                   : static_cast<std::int32_t>(bits);
  const std::uint8_t suffix = line[i];
  if (suffix == '!' || suffix == '#') {
    ++i;
  } else if (suffix == '%') {
    ++i;
    return WithIntegerSuffix('%', value);
  }
  return {value};
}

// The field and its terminator; on an error, error is set and the field is
// left unset. Both public forms below are built on it.
NumericField ReadField(const std::uint8_t* line, std::size_t start, MessageCode& error) {
  std::size_t i = start;
  while (IsBlank(line[i])) ++i;
  const FormValue form = line[i] == '&' ? ParseRadix(line, i) : ParseDecimal(line, i);
  if (form.error != kNoError) {
    error = form.error;
    return {};
  }
  while (IsBlank(line[i])) ++i;
  return {form.value, i, line[i]};
}

}  // namespace

FieldOutcome TryParseNumericField(const std::uint8_t* line, std::size_t start) {
  FieldOutcome outcome{{}, kNoError};
  outcome.field = ReadField(line, start, outcome.error);
  return outcome;
}

NumericField ParseNumericField(const std::uint8_t* line, std::size_t start) {
  MessageCode error = kNoError;
  const NumericField field = ReadField(line, start, error);
  if (error != kNoError) RaiseRunTimeError(error);
  return field;
}

std::optional<Single> TryConvertToSingle(double value) {
  // Half way between the largest binary32 value and 2^128: 2^128 - 2^103.
  constexpr double kSingleOverflow = 3.4028235677973366E+38;
  if (std::fabs(value) >= kSingleOverflow) return std::nullopt;
  return static_cast<Single>(value);
}

Single ConvertToSingle(double value) {
  const std::optional<Single> single = TryConvertToSingle(value);
  if (!single) RaiseRunTimeError(kOverflow);
  return *single;
}

}  // namespace veldanor
