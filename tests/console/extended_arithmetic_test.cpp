// The 64-bit-significand scaling: every power-of-ten constant against its
// exact value, and the software arithmetic against the hardware one, bit for
// bit, on random digit strings and fields.
#include "console/extended_arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/number_environment.h"
#include "console/number_parse.h"
#include "console/power_of_ten_reference.h"
#include "errors/run_time_error.h"
#include "harness/campaign.h"

namespace veldanor {
namespace {

TEST(PowersOfTenTest, TableHoldsTheThirtyEightPowersInOrder) {
  const int expected[] = {1,  2,   3,   4,   5,   6,   7,   8,   16,   24,   32,   40,  48,
                          56, 64,  128, 192, 256, 320, -1,  -2,  -3,   -4,   -5,   -6,  -7,
                          -8, -16, -24, -32, -40, -48, -56, -64, -128, -192, -256, -320};
  for (int i = 0; i < kPowerOfTenCount; ++i) EXPECT_EQ(PowerOfTenAt(i), expected[i]) << i;
  for (const ExtendedConstant& constant : kPowersOfTen) {
    EXPECT_NE(constant.significand >> 63, 0u) << "not normalised";
  }
}

TEST(PowersOfTenTest, EveryConstantIsThePowerRoundedToSixtyFourBits) {
  for (int i = 0; i < kPowerOfTenCount; ++i) {
    const ExtendedConstant exact = testkit::ExactPowerOfTen(PowerOfTenAt(i));
    EXPECT_EQ(kPowersOfTen[static_cast<std::size_t>(i)].significand, exact.significand)
        << "1E" << PowerOfTenAt(i);
    EXPECT_EQ(kPowersOfTen[static_cast<std::size_t>(i)].exponent, exact.exponent)
        << "1E" << PowerOfTenAt(i);
  }
}

// The exact reference itself against the C library's correctly rounded
// strtold. With a 64-bit long double that is the constant itself. With a
// wider one (the 113 bits of binary128) it is rounded once more to 64 bits,
// ties to even, which gives the power rounded once unless the wider value
// lies exactly halfway between two 64-bit values; such a case is reported,
// not guessed.
TEST(PowersOfTenTest, ExactReferenceAgreesWithTheCLibrary) {
  if (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "long double has fewer than 64 significant bits here";
  }
  for (int power = -320; power <= 320; ++power) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", power);
    const long double reference = std::strtold(text, nullptr);  // correctly rounded
    int exponent;
    const long double fraction = std::frexp(reference, &exponent);
    const long double scaled = std::ldexp(fraction, 64);  // in [2^63, 2^64)
    ASSERT_NE(scaled - std::floor(scaled), 0.5L)
        << text << ": halfway, the C library's value cannot decide";
    long double whole = std::nearbyint(scaled);  // ties to even
    if (whole == std::ldexp(1.0L, 64)) {         // rounded up into the next binade
      whole /= 2;
      exponent += 1;
    }
    const auto significand = static_cast<std::uint64_t>(whole);
    const ExtendedConstant exact = testkit::ExactPowerOfTen(power);
    EXPECT_EQ(exact.significand, significand) << text;
    EXPECT_EQ(exact.exponent, exponent - 64) << text;
  }
}

// Why the comparisons with the floating-point unit do not run where long
// double is not the x87 extended format.
constexpr const char* kNoExtendedHardware =
    "long double is not the 64-bit-significand extended format here: no floating-point unit to "
    "compare the software arithmetic with";

// One outcome of a scaling: the binary64 bits, or "Overflow".
std::uint64_t Outcome(double (*scale)(std::uint64_t, int), std::uint64_t digits, int exponent) {
  const double value = scale(digits, exponent);
  if (std::isinf(value)) return ~std::uint64_t{0};  // "Overflow": not a value's bits
  return std::bit_cast<std::uint64_t>(value);
}

TEST(ExtendedArithmeticTest, SoftwareMatchesHardwareOnRandomDigitsAndExponents) {
  if (!HardwareExtendedAvailable()) GTEST_SKIP() << kNoExtendedHardware;
  std::mt19937_64 random(99);
  std::uniform_int_distribution<int> exponent(kMinDecimalExponent, kMaxDecimalExponent);
  std::uniform_int_distribution<int> length(1, 18);
  int mismatches = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    // 18-digit integers as the parser forms them: the digits typed, then
    // zeros up to 18 digits.
    std::uint64_t digits = random() % 1000000000000000000ULL;
    const int kept = length(random);
    std::uint64_t scale = 1;
    for (int k = kept; k < 18; ++k) scale *= 10;
    digits = digits / scale * scale;
    if (digits == 0) digits = scale;
    const int e = exponent(random);
    const std::uint64_t hardware = Outcome(ScaleDecimalHardware, digits, e);
    const std::uint64_t software = Outcome(ScaleDecimalSoftware, digits, e);
    if (hardware != software && ++mismatches <= 10) {
      ADD_FAILURE() << digits << "e" << e << ": hardware " << std::hex << hardware << " software "
                    << software;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ExtendedArithmeticTest, SoftwareMatchesHardwareAtTheEdges) {
  if (!HardwareExtendedAvailable()) GTEST_SKIP() << kNoExtendedHardware;
  const std::uint64_t kDigits[] = {
      100000000000000000ULL, 999999999999999999ULL, 179769313486231570ULL,
      179769313486231580ULL, 494065645841246544ULL, 247032822920623272ULL,
      222507385850720138ULL, 123456789012345678ULL, 1ULL,
      (1ULL << 59) + 1};
  for (std::uint64_t digits : kDigits) {
    for (int e = kMinDecimalExponent; e <= kMaxDecimalExponent; ++e) {
      EXPECT_EQ(Outcome(ScaleDecimalHardware, digits, e), Outcome(ScaleDecimalSoftware, digits, e))
          << digits << "e" << e;
    }
  }
}

// Random typed fields through the parser, once per arithmetic; a longer
// comparison by hand sets VELDANOR_PARSED_FIELDS (1000000, say).
TEST(ExtendedArithmeticTest, ParsedFieldsAgreeBitForBitInBothArithmetics) {
  if (!HardwareExtendedAvailable()) GTEST_SKIP() << kNoExtendedHardware;
  const int count = testkit::FromEnvironment("VELDANOR_PARSED_FIELDS", 100'000);
  std::mt19937 random(4242);
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string field;
    if (random() % 4 == 0) field += '-';
    const int digit_count = 1 + static_cast<int>(random() % 24);
    const int point = static_cast<int>(random() % (digit_count + 2)) - 1;  // -1: none
    const int zeros = static_cast<int>(random() % 4 == 0 ? random() % 40 : 0);
    field.append(static_cast<std::size_t>(zeros), '0');
    for (int d = 0; d < digit_count; ++d) {
      if (d == point) field += '.';
      field += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 != 0) {
      field += "EeDd"[random() % 4];
      field += std::to_string(static_cast<int>(random() % 800) - 400);
    }
    fields.push_back(std::move(field));
  }
  auto parse_all = [&](DecimalArithmetic arithmetic) {
    std::vector<std::uint64_t> outcomes;
    outcomes.reserve(fields.size());
    for (const std::string& field : fields) {
      const NumericField parsed =
          ParseNumericField(reinterpret_cast<const std::uint8_t*>(field.c_str()), 0, arithmetic);
      outcomes.push_back(parsed.error != kNoError ? ~std::uint64_t{0}
                                                  : std::bit_cast<std::uint64_t>(parsed.value));
    }
    return outcomes;
  };
  const std::vector<std::uint64_t> hardware = parse_all(DecimalArithmetic::kHardware);
  const std::vector<std::uint64_t> software = parse_all(DecimalArithmetic::kSoftware);
  int mismatches = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (hardware[i] != software[i] && ++mismatches <= 10) {
      ADD_FAILURE() << fields[i] << ": hardware " << std::hex << hardware[i] << " software "
                    << software[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A few scalings whose binary64 results are known exactly.
TEST(ExtendedArithmeticTest, KnownScalings) {
  for (auto scale : {ScaleDecimalHardware, ScaleDecimalSoftware}) {
    EXPECT_EQ(scale(120000000000000000ULL, -16), 12.0);
    EXPECT_EQ(scale(100000000000000000ULL, -17), 1.0);
    EXPECT_EQ(scale(0, 314), 0.0);
    EXPECT_EQ(scale(100000000000000000ULL, 314), HUGE_VAL);  // "Overflow"
    // Just below the largest binary64 value: rounds to it; just above: overflow.
    EXPECT_EQ(scale(179769313486231570ULL, 291), 1.7976931348623157E308);
    EXPECT_EQ(scale(179769313486231581ULL, 291), HUGE_VAL);
    // Subnormal results come without an error.
    EXPECT_EQ(scale(494065645841246544ULL, -341), 4.9406564584124654E-324);
  }
}

}  // namespace
}  // namespace veldanor
