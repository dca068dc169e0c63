// ParseNumericField and ConvertToSingle: the typed lines of the input table
// with the binary32 they store or the error they raise, the radix and suffix
// rules, the terminator, in both the hardware and the software arithmetic.
#include "console/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/number_environment.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

enum class Outcome { Stored, Redo, TypeMismatch, Overflow };

struct LineCase {
  const char* line;
  Outcome outcome;
  std::uint32_t bits;  // the stored binary32 for Outcome::Stored
};

Outcome OutcomeOf(MessageCode error) {
  if (error == kTypeMismatch) return Outcome::TypeMismatch;
  EXPECT_EQ(error, kOverflow);
  return Outcome::Overflow;
}

// What the number input makes of a line: the stored Single, a redo for a
// terminator other than the end of the line, or the error returned.
Outcome ReadLine(const std::string& line, std::uint32_t& bits, DecimalArithmetic arithmetic) {
  std::vector<std::uint8_t> text(line.begin(), line.end());
  text.push_back(0);
  const NumericField field = ParseNumericField(text.data(), 0, arithmetic);
  if (field.error != kNoError) return OutcomeOf(field.error);
  const SingleValue single = ConvertToSingle(field.value);
  if (single.error != kNoError) return OutcomeOf(single.error);
  if (field.terminator != 0) return Outcome::Redo;
  bits = std::bit_cast<std::uint32_t>(single.value);
  return Outcome::Stored;
}

constexpr Outcome S = Outcome::Stored;
constexpr Outcome kRedo = Outcome::Redo;
constexpr Outcome kMismatch = Outcome::TypeMismatch;
constexpr Outcome kOver = Outcome::Overflow;

constexpr LineCase kLines[] = {
    {"12", S, 0x41400000},
    {"  -7.5  ", S, 0xC0F00000},
    {"1 234", S, 0x449A4000},
    {"00012", S, 0x41400000},
    {".5", S, 0x3F000000},
    {"12.345", S, 0x4145851F},
    {"0.1", S, 0x3DCCCCCD},
    {"3.14159", S, 0x40490FD0},
    {"123456789", S, 0x4CEB79A3},
    {"16777217", S, 0x4B800000},
    {"59.999999", S, 0x42700000},
    {"1e3", S, 0x447A0000},
    {"1E+3", S, 0x447A0000},
    {"1 E 3", S, 0x447A0000},
    {"1D3", S, 0x447A0000},
    {"-1.5e+3", S, 0xC4BB8000},
    {"2.5D-1", S, 0x3E800000},
    {"1E", S, 0x3F800000},
    {"1E+", S, 0x3F800000},
    {"E5", S, 0x00000000},
    {"-", S, 0x00000000},
    {"+", S, 0x00000000},
    {".", S, 0x00000000},
    {"-0", S, 0x00000000},
    {"", S, 0x00000000},
    {"    ", S, 0x00000000},
    {"12!", S, 0x41400000},
    {"12#", S, 0x41400000},
    {"12%", S, 0x41400000},
    {"12&", S, 0x41400000},
    {"12 !", S, 0x41400000},
    {"1.5%", kMismatch, 0},
    {"40000%", kMismatch, 0},
    {"%", kMismatch, 0},
    {"1E2%", kMismatch, 0},
    {"1.5&", kMismatch, 0},
    {"3000000000&", kMismatch, 0},
    {"&H1F", S, 0x41F80000},
    {"&h1f", S, 0x41F80000},
    {"&17", S, 0x41700000},
    {"&O17", S, 0x41700000},
    {"&HFFFF", S, 0xBF800000},
    {"&HFFFF&", S, 0x477FFF00},
    {"&H-1", S, 0xBF800000},
    {"&H7FFFFFFF", S, 0x4F000000},
    {"&H 1F", kRedo, 0},
    {"&18", kRedo, 0},
    {"&HG", kRedo, 0},
    {"3.4028235E38", S, 0x7F7FFFFF},
    {"3.40282357E38", kOver, 0},
    {"3.5E38", kOver, 0},
    {"1E39", kOver, 0},
    {"1E400", kOver, 0},
    {"1E-40", S, 0x000116C2},
    {"1E-45", S, 0x00000001},
    {"1E-46", S, 0x00000000},
    {"1E-400", S, 0x00000000},
    {"99999999999999999999", S, 0x60AD78EC},
    {"12a", kRedo, 0},
    {"abc", kRedo, 0},
    {"1.2.3", kRedo, 0},
    {"5-", kRedo, 0},
    {"1,2", kRedo, 0},
    {"5,", kRedo, 0},
    {"\"5\"", kRedo, 0},
    // The radix rules beyond the table.
    {"&HFFFFFFFF", S, 0xBF800000},    // -1 as a signed 32-bit integer
    {"&H8000", S, 0xC7000000},        // -32768 by the 16-bit rule
    {"&H10000", S, 0x47800000},       // 65536: upper bits set, no 16-bit rule
    {"&H-80000000&", S, 0xCF000000},  // the most negative long
    {"&HFFFFFFFF&", kMismatch, 0},
    {"&H-FFFFFFFF&", kMismatch, 0},
    {"&HFFFFFFFF%", S, 0xBF800000},  // -1 fits the integer range
    {"&H10000%", kMismatch, 0},
    {"&H8000%", S, 0xC7000000},
    {"&H1F!", S, 0x41F80000},
    {"&H100000000", kOver, 0},          // beyond 32 bits
    {"&H0000000000FF", S, 0x437F0000},  // leading zeros do not count
    {"&777777777777", kOver, 0},
    {"&", S, 0x00000000},  // no digit: 0
    {"&H", S, 0x00000000},
    {"&H%", S, 0x00000000},
    {"&-17", S, 0xC1700000},  // "&" with a sign: octal
    {"  &H1F  ", S, 0x41F80000},
    {"&H1F\r", kRedo, 0},  // no blanks inside or after the radix digits but space, TAB, LF
    // The decimal form beyond the table.
    {"- 5", S, 0xC0A00000},
    {"1\t2\n3\r4", S, 0x449A4000},  // blanks of every kind inside
    {"..", S, 0x00000000},          // a second point before any digit is part of the field
    {"..5", kRedo, 0},
    {"1.", S, 0x3F800000},
    {"-0.5%", kMismatch, 0},
    {"32767%", S, 0x46FFFE00},
    {"-32768%", S, 0xC7000000},
    {"32768%", kMismatch, 0},
    {"-32769%", kMismatch, 0},
    {"2147483647&", S, 0x4F000000},
    {"-2147483648&", S, 0xCF000000},
    {"2147483648&", kMismatch, 0},
    {"1E99999999999", kOver, 0},  // the written exponent is clamped, not wrapped
    {"1E-99999999999", S, 0x00000000},
    {"1.7976931348623157E308", kOver, 0},  // fits binary64, not binary32
    {"1.8E308", kOver, 0},                 // beyond binary64
    {"1e3e", kRedo, 0},
    {"1E+-3", kRedo, 0},
    // Syntax corners: blanks, points, exponents and suffixes.
    {". .", S, 0x00000000},      // a blank between the points changes nothing
    {"..E5", kRedo, 0},          // the second point ends the number: no exponent
    {"1.5.", kRedo, 0},          // a second point after a digit is left over
    {"+.5e1", S, 0x40A00000},    // 5
    {"1 E - 3", S, 0x3A83126F},  // blanks inside the exponent: 0.001
    {"1 . 5", S, 0x3FC00000},    // blanks around the point
    {"e", S, 0x00000000},        // an exponent letter alone starts an exponent
    {"d-7", S, 0x00000000},
    {"-E5", S, 0x00000000},  // no digit: +0 whatever the sign and exponent
    {"1E0000000000003", S, 0x447A0000},
    {"0.000", S, 0x00000000},
    {"+-5", kRedo, 0},
    {"12!!", kRedo, 0},
    {"12! ", S, 0x41400000},  // blanks after the suffix before the end
    {"1.5!", S, 0x3FC00000},
    {"1.5#", S, 0x3FC00000},
    {"-!", S, 0x00000000},
    {"12E%", kMismatch, 0},  // an exponent letter without digits is an exponent
    {"12.%", kMismatch, 0},
    {"-0%", S, 0x00000000},
    {"12 %", S, 0x41400000},     // blanks before the suffix in the decimal form
    {"-&H1", kMismatch, 0},      // a field beginning with a sign is decimal: "&" is a suffix
    {" \t\n12", S, 0x41400000},  // space, TAB and line feed before the field
    // Radix corners.
    {"&o17", S, 0x41700000},
    {"&O", S, 0x00000000},
    {"&H+1F", S, 0x41F80000},
    {"&hffff&", S, 0x477FFF00},
    {"&H-8000", S, 0xC7000000},  // -32768 in 32 bits
    {"&H-FFFF", S, 0xC77FFF00},  // FFFF0001 read as a signed 32-bit integer: -65535
    {"&H1F &", kRedo, 0},        // the suffix must stand directly behind the digits
    {"&H1F !", kRedo, 0},
    {"& 17", kRedo, 0},  // no blanks inside the radix form
    {"&H--1", kRedo, 0},
    {"&O8", kRedo, 0},
    {"&H1.5", kRedo, 0},
    {"&H1FE2", S, 0x45FF1000},   // E is a hex digit, not an exponent: 8162
    {"&17E2", kRedo, 0},         // ...but not an octal one
    {"&H8000&", S, 0x47000000},  // the long suffix keeps 32768
    {"&H7FFF%", S, 0x46FFFE00},
};

// Each case with either arithmetic, in the run's floating-point environment.
class NumberParseTest : public ::testing::TestWithParam<DecimalArithmetic> {
 protected:
  void SetUp() override { SetUpNumberEnvironment(); }
  void TearDown() override { RestoreNumberEnvironment(); }
  Outcome ReadLine(const std::string& line, std::uint32_t& bits) const {
    return veldanor::ReadLine(line, bits, GetParam());
  }
  NumericField Parse(const char* line, std::size_t start = 0) const {
    return ParseNumericField(reinterpret_cast<const std::uint8_t*>(line), start, GetParam());
  }
};

TEST_P(NumberParseTest, TypedLines) {
  for (const LineCase& c : kLines) {
    std::uint32_t bits = 0xDEADBEEF;
    const Outcome outcome = ReadLine(c.line, bits);
    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome))
        << "line \"" << c.line << "\"";
    if (c.outcome == Outcome::Stored && outcome == Outcome::Stored) {
      EXPECT_EQ(bits, c.bits) << "line \"" << c.line << "\" stored " << std::hex << bits;
    }
  }
}

TEST_P(NumberParseTest, DigitsBeyondTheEighteenthAreIgnoredButCountBeforeThePoint) {
  std::uint32_t a = 0, b = 0;
  ASSERT_EQ(ReadLine("1234567890123456789", a), S);
  ASSERT_EQ(ReadLine("1234567890123456780", b), S);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Parse("1234567890123456789").value, 1234567890123456780.0);
  EXPECT_EQ(Parse("0.0001234567890123456789").value, Parse("0.000123456789012345678").value);
}

TEST_P(NumberParseTest, TerminatorAndNextIndex) {
  struct Terminated {
    const char* line;
    std::size_t start;
    double value;
    std::size_t next_index;
    std::uint8_t terminator;
  };
  const Terminated kCases[] = {
      {"12 , 5", 0, 12.0, 3, ','}, {"12 , 5", 4, 5.0, 6, 0},   {"  1.2.3", 0, 1.2, 5, '.'},
      {"&18", 0, 1.0, 2, '8'},     {"5\t\n", 0, 5.0, 3, 0},    {"..5", 0, 0.0, 2, '5'},
      {"&H 1F", 0, 0.0, 3, '1'},   {"-7.5x", 0, -7.5, 4, 'x'},
  };
  for (const Terminated& c : kCases) {
    const NumericField field = Parse(c.line, c.start);
    EXPECT_EQ(field.value, c.value) << c.line;
    EXPECT_EQ(field.next_index, c.next_index) << c.line;
    EXPECT_EQ(field.terminator, c.terminator) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, NumberParseTest,
                         ::testing::Values(DecimalArithmetic::kHardware,
                                           DecimalArithmetic::kSoftware),
                         [](const ::testing::TestParamInfo<DecimalArithmetic>& info) {
                           return info.param == DecimalArithmetic::kSoftware ? "Software"
                                                                             : "Hardware";
                         });

// The binary32 bits of a conversion that succeeds.
std::uint32_t Bits(double value) {
  const SingleValue single = ConvertToSingle(value);
  EXPECT_EQ(single.error, kNoError) << value;
  return std::bit_cast<std::uint32_t>(single.value);
}

TEST(ConvertToSingleTest, RoundsToNearestEvenAndOverflowsHalfWayToTwoToThe128) {
  EXPECT_EQ(Bits(std::nextafter(3.4028235677973366E+38, 0.0)), 0x7F7FFFFFu);
  for (double overflowing : {3.4028235677973366E+38, -3.4028235677973366E+38, 1E300, 4E38}) {
    EXPECT_EQ(ConvertToSingle(overflowing).error, kOverflow) << overflowing;
  }
  EXPECT_EQ(Bits(std::nextafter(-3.4028235677973366E+38, 0.0)), 0xFF7FFFFFu);
  EXPECT_EQ(Bits(16777217.0), 0x4B800000u);  // tie to even
  EXPECT_EQ(Bits(16777219.0), 0x4B800002u);
  EXPECT_EQ(Bits(1E-40), 0x000116C2u);
  EXPECT_EQ(Bits(7E-46),
            0x00000000u);                  // below half the smallest
  EXPECT_EQ(Bits(0x1p-150), 0x00000000u);  // tie to even 0
  EXPECT_EQ(Bits(0x1.8p-149),
            0x00000002u);  // tie to even 2
  EXPECT_EQ(Bits(1E-300), 0x00000000u);
  // After an overflow the next conversion works normally.
  EXPECT_EQ(ConvertToSingle(12.0).value, 12.0f);
  EXPECT_EQ(ConvertToSingle(12.0).error, kNoError);
}

}  // namespace
}  // namespace veldanor
