// The field syntax of typed numbers and their conversion to binary64 and then
// binary32, in three steps and a rounding:
//   1. Scan: FieldScanner reads the field's characters into a ScannedField
//      (the sign, the digits, where the point stands, the exponent, the radix,
//      the suffix and the terminator), doing no arithmetic but collecting
//      the digits.
//   2. Scale: Scale turns that record into the field's binary64 value. The
//      decimal form is scaled with 64-bit-significand arithmetic, on the
//      floating-point unit or in software as the caller chooses.
//   3. Suffix: WithSuffixRules checks what a "%" or "&" suffix demands.
//   4. ConvertToSingle rounds the value to binary32.
// Each step returns its error ("Overflow", "Type mismatch") with its
// result; the number input turns it into a redo.
#include "console/number_parse.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/extended_arithmetic.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

// The decimal form keeps this many significant digits; later ones are read
// but do not change the value.
constexpr int kSignificantDigits = 18;
// The magnitude of a written exponent goes no higher.
constexpr int kExponentClamp = 32767;
// Radix digits are read as an unsigned value of at most 32 bits.
constexpr std::uint64_t kLargestRadixValue = 0xFFFFFFFFu;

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
bool IsSuffix(std::uint8_t c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

std::uint8_t Upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// The value of c as a digit of the radix form (0-9, A-F in either case), or
// -1 when it is none in that base.
int DigitValue(std::uint8_t c, unsigned base) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (Upper(c) >= 'A' && Upper(c) <= 'F') {
    value = Upper(c) - 'A' + 10;
  }
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// ================================== Scan ==================================

// What the scan reads of a field: the facts of its characters, before any
// scaling. The members marked "decimal" stay 0 in the radix form.
struct ScannedField {
  unsigned radix = 10;           // 10: the decimal form; 16 or 8: the radix form
  bool negative = false;         // a "-" sign was read
  std::uint64_t digits = 0;      // decimal: the significant digits kept, as an integer;
                                 // radix: the digits' value, at most FFFFFFFF
  int kept_digits = 0;           // decimal: how many significant digits `digits` holds (0..18)
  int leading_zeros = 0;         // decimal: zeros before the first significant digit,
                                 // before or after the point
  int digits_before_point = 0;   // decimal: the point's place, as the count of every digit
                                 // before it (all the digits when there is no point)
  bool any_digit = false;        // decimal: a digit was read, zero or not
  bool point = false;            // decimal: a decimal point was read
  bool exponent_letter = false;  // decimal: an E or D was read
  int exponent = 0;              // decimal: the written exponent, its magnitude at most 32767
  std::uint8_t suffix = 0;       // the type suffix read ('!', '#', '%', '&'); 0: none
  std::size_t next_index = 0;    // where the terminator stands
  std::uint8_t terminator = 0;   // the character there; 0 at the end of the line
  bool radix_overflow = false;   // radix: the digits went beyond 32 bits
};

// One digit of the mantissa: a zero before any significant digit is a
// leading zero, the first 18 significant digits are kept in digits, and
// every digit before the point, kept or not, counts in digits_before_point.
void AddMantissaDigit(ScannedField& field, std::uint8_t c) {
  field.any_digit = true;
  if (!field.point) ++field.digits_before_point;
  if (field.kept_digits == 0 && c == '0') {
    ++field.leading_zeros;
  } else if (field.kept_digits < kSignificantDigits) {
    field.digits = field.digits * 10 + static_cast<std::uint64_t>(c - '0');
    ++field.kept_digits;
  }
}

// Reads one field, left to right, from a position in the line; each Scan
// step moves the reading position at_ past what it has read.
class FieldScanner {
 public:
  FieldScanner(const std::uint8_t* line, std::size_t start) : line_(line), at_(start) {}

  // Blanks first; then a field that begins with "&" is the radix form, any
  // other the decimal form; then the terminator.
  ScannedField Scan() {
    while (IsBlank(Here())) ++at_;
    if (Here() == '&') {
      ScanRadix();
    } else {
      ScanDecimal();
    }
    ScanTerminator();
    return field_;
  }

 private:
  std::uint8_t Here() const { return line_[at_]; }

  // The next character of the decimal form, which ignores blanks wherever
  // they stand.
  std::uint8_t NextDecimal() {
    while (IsInnerBlank(Here())) ++at_;
    return Here();
  }

  // c is the character at the reading position. Reads it when it is a sign;
  // true for "-".
  bool TakeSign(std::uint8_t c) {
    if (c != '+' && c != '-') return false;
    ++at_;
    return c == '-';
  }

  // Sign, mantissa, exponent (unless a second point ended the mantissa),
  // suffix.
  void ScanDecimal() {
    field_.negative = TakeSign(NextDecimal());
    if (ScanMantissa()) ScanExponent();
    TakeSuffix(NextDecimal());
  }

  // Digits with at most one point among them. Returns false when a second
  // point has ended the number: it belongs to the field only while no digit
  // has been read, and no exponent follows it.
  bool ScanMantissa() {
    for (;; ++at_) {
      const std::uint8_t c = NextDecimal();
      if (IsDigit(c)) {
        AddMantissaDigit(field_, c);
      } else if (c == '.' && !field_.point) {
        field_.point = true;
      } else if (c == '.') {
        if (!field_.any_digit) ++at_;
        return false;
      } else {
        return true;
      }
    }
  }

  // "E" or "D" in either case starts an exponent, even with no digit before
  // it; then an optional sign and digits, none of them counting as 0.
  void ScanExponent() {
    const std::uint8_t letter = Upper(NextDecimal());
    if (letter != 'E' && letter != 'D') return;
    ++at_;
    field_.exponent_letter = true;
    const bool negative = TakeSign(NextDecimal());
    int magnitude = 0;
    for (std::uint8_t c; IsDigit(c = NextDecimal()); ++at_) {
      magnitude = std::min(magnitude * 10 + (c - '0'), kExponentClamp);
    }
    field_.exponent = negative ? -magnitude : magnitude;
  }

  // Here() is the "&": "&H" hexadecimal, "&O" octal, and "&" followed by
  // anything else octal with that character the first digit. A sign may
  // follow the prefix, and the suffix stands directly behind the digits; no
  // blanks are skipped inside.
  void ScanRadix() {
    ++at_;
    const std::uint8_t letter = Upper(Here());
    field_.radix = letter == 'H' ? 16 : 8;
    if (letter == 'H' || letter == 'O') ++at_;
    field_.negative = TakeSign(Here());
    ScanRadixDigits();
    TakeSuffix(Here());
  }

  // The digits as an unsigned value; none leaves 0. The digit that takes the
  // value beyond 32 bits ends the scan with "Overflow".
  void ScanRadixDigits() {
    for (int digit; (digit = DigitValue(Here(), field_.radix)) >= 0; ++at_) {
      field_.digits = field_.digits * field_.radix + static_cast<std::uint64_t>(digit);
      if (field_.digits > kLargestRadixValue) {
        field_.radix_overflow = true;
        return;
      }
    }
  }

  // c is the character at the reading position. Reads it when it is a type
  // suffix.
  void TakeSuffix(std::uint8_t c) {
    if (!IsSuffix(c)) return;
    field_.suffix = c;
    ++at_;
  }

  // Blanks (space, TAB, LF: a CR here is no blank), then the character that
  // ends the field.
  void ScanTerminator() {
    while (IsBlank(Here())) ++at_;
    field_.next_index = at_;
    field_.terminator = Here();
  }

  const std::uint8_t* line_;
  std::size_t at_;
  ScannedField field_;
};

// ================================= Scale =================================

NumericField Accepted(const ScannedField& scanned, double value) {
  return {.value = value, .next_index = scanned.next_index, .terminator = scanned.terminator};
}

NumericField Refused(MessageCode error) {
  return {.error = error};
}

// 10^n for n = 0..17: the factor that fills n missing digits up with zeros.
constexpr std::array<std::uint64_t, kSignificantDigits> kFillFactors = [] {
  std::array<std::uint64_t, kSignificantDigits> factors{};
  std::uint64_t factor = 1;
  for (std::uint64_t& f : factors) {
    f = factor;
    factor *= 10;
  }
  return factors;
}();

double ScaleDecimal(std::uint64_t digits, int exponent, DecimalArithmetic arithmetic) {
  return arithmetic == DecimalArithmetic::kSoftware ? ScaleDecimalSoftware(digits, exponent)
                                                    : ScaleDecimalHardware(digits, exponent);
}

// The kept digits filled up with zeros to 18 digits, times 10^e with
// e = exponent + digits_before_point - leading_zeros - 18 clamped to the
// scaling's range; then the sign. With no significant digit the value is
// +0, whatever the sign and the exponent.
NumericField DecimalValue(const ScannedField& scanned, DecimalArithmetic arithmetic) {
  if (scanned.kept_digits == 0) return Accepted(scanned, 0.0);
  const std::uint64_t digits =
      scanned.digits *
      kFillFactors[static_cast<std::size_t>(kSignificantDigits - scanned.kept_digits)];
  const int exponent = std::clamp(
      scanned.exponent + scanned.digits_before_point - scanned.leading_zeros - kSignificantDigits,
      kMinDecimalExponent, kMaxDecimalExponent);
  const double magnitude = ScaleDecimal(digits, exponent, arithmetic);
  if (std::isinf(magnitude)) return Refused(kOverflow);
  return Accepted(scanned, scanned.negative ? -magnitude : magnitude);
}

// With the "&" suffix, the digits' value with its sign. Otherwise a minus
// sign negates it in 32-bit two's complement and the result is read as a
// signed 32-bit integer, or as a signed 16-bit one from its lower half when
// its upper 16 bits are zero.
double RadixValue(const ScannedField& scanned) {
  const auto magnitude = static_cast<double>(scanned.digits);
  if (scanned.suffix == '&') return scanned.negative ? -magnitude : magnitude;
  const auto bits =
      static_cast<std::uint32_t>(scanned.negative ? 0 - scanned.digits : scanned.digits);
  return (bits >> 16) == 0 ? static_cast<std::int16_t>(bits & 0xFFFFu)
                           : static_cast<std::int32_t>(bits);
}

// The scanned field's binary64 value; "Overflow" when the decimal value does
// not fit binary64.
NumericField Scale(const ScannedField& scanned, DecimalArithmetic arithmetic) {
  if (scanned.radix_overflow) return Refused(kOverflow);
  if (scanned.radix == 10) return DecimalValue(scanned, arithmetic);
  return Accepted(scanned, RadixValue(scanned));
}

// ================================= Suffix =================================

bool InRange(double value, double low, double high) {
  return value >= low && value <= high;
}

// "!" and "#" ask nothing of a Single. "%" asks for an integer from -32768
// to 32767, "&" for one from -2147483648 to 2147483647; in the decimal form
// that also means at least one digit, no point and no exponent.
NumericField WithSuffixRules(const ScannedField& scanned, NumericField field) {
  if (field.error != kNoError || (scanned.suffix != '%' && scanned.suffix != '&')) return field;
  const bool written_as_integer =
      scanned.radix != 10 || (scanned.any_digit && !scanned.point && !scanned.exponent_letter);
  const bool fits = scanned.suffix == '%' ? InRange(field.value, -32768.0, 32767.0)
                                          : InRange(field.value, -2147483648.0, 2147483647.0);
  return written_as_integer && fits ? field : Refused(kTypeMismatch);
}

}  // namespace

NumericField ParseNumericField(const std::uint8_t* line, std::size_t start,
                               DecimalArithmetic arithmetic) {
  const ScannedField scanned = FieldScanner(line, start).Scan();  // step 1
  return WithSuffixRules(scanned, Scale(scanned, arithmetic));    // steps 2 and 3
}

SingleValue ConvertToSingle(double value) {
  // Half way between the largest binary32 value and 2^128: 2^128 - 2^103.
  constexpr double kSingleOverflow = 3.4028235677973366E+38;
  if (std::fabs(value) >= kSingleOverflow) return {.error = kOverflow};
  return {.value = static_cast<Single>(value)};
}

}  // namespace veldanor
