// Decimal scaling with 64-bit significands, once on the floating-point unit
// (long double where it is the x87 extended format) and once in plain integer
// arithmetic. Both round every product to nearest, ties to even, and must
// agree bit for bit; the tests compare them on a large random sample.
#include "console/extended_arithmetic.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace veldanor {

// =============================== Constants ===============================

// Each entry is the power of ten rounded to nearest, ties to even, to a
// 64-bit significand. Printed by tools/generate_powers_of_ten.cpp from exact
// big-integer arithmetic; the tests compare every entry with the same exact
// values.
const std::array<ExtendedConstant, kPowerOfTenCount> kPowersOfTen = {{
    {0xA000000000000000ULL, -60},    // 1E1
    {0xC800000000000000ULL, -57},    // 1E2
    {0xFA00000000000000ULL, -54},    // 1E3
    {0x9C40000000000000ULL, -50},    // 1E4
    {0xC350000000000000ULL, -47},    // 1E5
    {0xF424000000000000ULL, -44},    // 1E6
    {0x9896800000000000ULL, -40},    // 1E7
    {0xBEBC200000000000ULL, -37},    // 1E8
    {0x8E1BC9BF04000000ULL, -10},    // 1E16
    {0xD3C21BCECCEDA100ULL, 16},     // 1E24
    {0x9DC5ADA82B70B59EULL, 43},     // 1E32
    {0xEB194F8E1AE525FDULL, 69},     // 1E40
    {0xAF298D050E4395D7ULL, 96},     // 1E48
    {0x82818F1281ED44A0ULL, 123},    // 1E56
    {0xC2781F49FFCFA6D5ULL, 149},    // 1E64
    {0x93BA47C980E98CE0ULL, 362},    // 1E128
    {0xE070F78D3927556BULL, 574},    // 1E192
    {0xAA7EEBFB9DF9DE8EULL, 787},    // 1E256
    {0x81842F29F2CCE376ULL, 1000},   // 1E320
    {0xCCCCCCCCCCCCCCCDULL, -67},    // 1E-1
    {0xA3D70A3D70A3D70AULL, -70},    // 1E-2
    {0x83126E978D4FDF3BULL, -73},    // 1E-3
    {0xD1B71758E219652CULL, -77},    // 1E-4
    {0xA7C5AC471B478423ULL, -80},    // 1E-5
    {0x8637BD05AF6C69B6ULL, -83},    // 1E-6
    {0xD6BF94D5E57A42BCULL, -87},    // 1E-7
    {0xABCC77118461CEFDULL, -90},    // 1E-8
    {0xE69594BEC44DE15BULL, -117},   // 1E-16
    {0x9ABE14CD44753B53ULL, -143},   // 1E-24
    {0xCFB11EAD453994BAULL, -170},   // 1E-32
    {0x8B61313BBABCE2C6ULL, -196},   // 1E-40
    {0xBB127C53B17EC159ULL, -223},   // 1E-48
    {0xFB158592BE068D2FULL, -250},   // 1E-56
    {0xA87FEA27A539E9A5ULL, -276},   // 1E-64
    {0xDDD0467C64BCE4A1ULL, -489},   // 1E-128
    {0x91FF83775423CC06ULL, -701},   // 1E-192
    {0xC0314325637A193AULL, -914},   // 1E-256
    {0xFD00B897478238D1ULL, -1127},  // 1E-320
}};

int PowerOfTenAt(int index) {
  const int magnitude_index = index % (kPowerOfTenCount / 2);
  int power;
  if (magnitude_index < 7) {
    power = magnitude_index + 1;
  } else if (magnitude_index < 14) {
    power = 8 * (magnitude_index - 6);
  } else {
    power = 64 * (magnitude_index - 13);
  }
  return index < kPowerOfTenCount / 2 ? power : -power;
}

namespace {

// The table indices of the (up to three) factors for a decimal exponent, in
// the order they are applied; -1 marks a skipped factor.
std::array<int, 3> FactorIndices(int exponent) {
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const int d0 = magnitude & 7;
  const int d1 = (magnitude >> 3) & 7;
  const int d2 = magnitude >> 6;  // at most 5 in the clamped range
  const int negative_offset = exponent < 0 ? kPowerOfTenCount / 2 : 0;
  return {d0 != 0 ? negative_offset + d0 - 1 : -1, d1 != 0 ? negative_offset + 6 + d1 : -1,
          d2 != 0 ? negative_offset + 13 + d2 : -1};
}

// ========================== Software arithmetic ==========================

struct Extended {
  std::uint64_t significand;  // top bit set
  int exponent;               // value = significand × 2^exponent
};

// 64 × 64 -> 128 bits from 32-bit halves.
void MultiplyWide(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_high = a_high * b_high;
  const std::uint64_t middle =
      (low_low >> 32) + (high_low & 0xFFFFFFFFu) + (low_high & 0xFFFFFFFFu);
  low = (middle << 32) | (low_low & 0xFFFFFFFFu);
  high = high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
}

// The product rounded to a 64-bit significand, to nearest, ties to even.
Extended MultiplyRounded(Extended a, Extended b) {
  std::uint64_t high, low;
  MultiplyWide(a.significand, b.significand, high, low);
  int exponent = a.exponent + b.exponent + 64;
  if ((high >> 63) == 0) {  // product below 2^127: one more bit to keep
    high = (high << 1) | (low >> 63);
    low <<= 1;
    exponent -= 1;
  }
  const std::uint64_t half = 1ULL << 63;
  if (low > half || (low == half && (high & 1) != 0)) {
    high += 1;
    if (high == 0) {  // carried out of 64 bits
      high = half;
      exponent += 1;
    }
  }
  return {high, exponent};
}

// The largest binary64 value, (2^53 - 1) × 2^971, as a 64-bit significand.
constexpr Extended kLargestDouble = {0xFFFFFFFFFFFFF800ULL, 960};

bool AtLeast(Extended a, Extended b) {
  return a.exponent != b.exponent ? a.exponent > b.exponent : a.significand >= b.significand;
}

// Rounds to binary64, to nearest, ties to even, subnormals included. The
// value is below the largest binary64 value.
double RoundToDouble(Extended value) {
  const int top_exponent = value.exponent + 63;  // value in [2^top, 2^(top+1))
  // Number of low significand bits that do not fit: 11 for a normal result,
  // more for a subnormal one (whose quantum is 2^-1074).
  int dropped = top_exponent >= -1022 ? 11 : -1074 - value.exponent;
  std::uint64_t kept;
  bool round_up;
  if (dropped >= 65) {
    kept = 0;
    round_up = false;  // below half the smallest subnormal
  } else if (dropped == 64) {
    kept = 0;
    const std::uint64_t half = 1ULL << 63;
    round_up = value.significand > half;  // a tie goes to the even 0
  } else {
    kept = value.significand >> dropped;
    const std::uint64_t remainder = value.significand & ((1ULL << dropped) - 1);
    const std::uint64_t half = 1ULL << (dropped - 1);
    round_up = remainder > half || (remainder == half && (kept & 1) != 0);
  }
  if (round_up) kept += 1;
  std::uint64_t bits;
  if (top_exponent >= -1022) {
    // kept in [2^52, 2^53]; a carry to 2^53 moves into the exponent field.
    bits = (static_cast<std::uint64_t>(top_exponent + 1023) << 52) + (kept - (1ULL << 52));
  } else {
    bits = kept;  // a carry to 2^52 gives the smallest normal, as it should
  }
  return std::bit_cast<double>(bits);
}

// ========================== Hardware arithmetic ==========================

constexpr bool kLongDoubleIsExtended =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::radix == 2;

// The same constants as long double values (exact: 64 significant bits).
std::array<long double, kPowerOfTenCount> MakeHardwarePowers() {
  std::array<long double, kPowerOfTenCount> powers{};
  for (std::size_t i = 0; i < powers.size(); ++i) {
    powers[i] =
        std::ldexp(static_cast<long double>(kPowersOfTen[i].significand), kPowersOfTen[i].exponent);
  }
  return powers;
}
const std::array<long double, kPowerOfTenCount> kHardwarePowers = MakeHardwarePowers();

}  // namespace

bool HardwareExtendedAvailable() {
  return kLongDoubleIsExtended;
}

double ScaleDecimalSoftware(std::uint64_t digits, int exponent) {
  if (digits == 0) return 0.0;
  const int shift = std::countl_zero(digits);
  Extended value = {digits << shift, -shift};
  for (int index : FactorIndices(exponent)) {
    if (index < 0) continue;
    const ExtendedConstant& factor = kPowersOfTen[static_cast<std::size_t>(index)];
    value = MultiplyRounded(value, {factor.significand, factor.exponent});
  }
  if (AtLeast(value, kLargestDouble)) return HUGE_VAL;
  return RoundToDouble(value);
}

double ScaleDecimalHardware(std::uint64_t digits, int exponent) {
  if constexpr (!kLongDoubleIsExtended) {
    return ScaleDecimalSoftware(digits, exponent);
  } else {
    // volatile keeps every product a stored, rounded long double.
    volatile long double value = static_cast<long double>(digits);
    for (int index : FactorIndices(exponent)) {
      if (index < 0) continue;
      value = value * kHardwarePowers[static_cast<std::size_t>(index)];
    }
    const long double result = value;
    if (result >= static_cast<long double>(DBL_MAX)) return HUGE_VAL;
    return static_cast<double>(result);
  }
}

}  // namespace veldanor
