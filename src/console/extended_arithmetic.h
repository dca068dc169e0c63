// The 64-bit-significand arithmetic behind the decimal conversion of typed
// numbers: the power-of-ten constants and the scaling of the digit integer,
// in two implementations with identical results (x87 extended hardware and
// portable integer arithmetic). number_parse.cpp calls it.
#pragma once

#include <array>
#include <cstdint>

namespace veldanor {

// A positive value significand × 2^exponent with the significand's top bit set.
struct ExtendedConstant {
  std::uint64_t significand;
  int exponent;
};

// The 38 powers of ten, each rounded to nearest (ties to even) to a 64-bit
// significand: 10^1..10^7, 10^8..10^56 in steps of 8, 10^64..10^320 in steps
// of 64, then the same negative powers (see tools/generate_powers_of_ten.cpp).
inline constexpr int kPowerOfTenCount = 38;
extern const std::array<ExtendedConstant, kPowerOfTenCount> kPowersOfTen;

// The power of ten held at an index of kPowersOfTen (1..7, 8..56, 64..320,
// negative for the second half).
int PowerOfTenAt(int index);

// Decimal exponents are clamped to this range before scaling.
inline constexpr int kMinDecimalExponent = -346;
inline constexpr int kMaxDecimalExponent = 314;

// digits × 10^exponent for digits below 10^18 and an exponent in the clamped
// range: digits converted exactly, multiplied by 10^d0, 10^(8·d1), 10^(64·d2)
// (|exponent| in octal, zero digits skipped), each product rounded to a
// 64-bit significand, ties to even. Returns +infinity when the magnitude is
// at least the largest binary64 value (the parser's "Overflow"); otherwise
// the value rounded to binary64 (subnormals delivered silently).
double ScaleDecimalSoftware(std::uint64_t digits, int exponent);
double ScaleDecimalHardware(std::uint64_t digits, int exponent);

// Whether the platform's long double is the 64-bit-significand extended
// format, so that ScaleDecimalHardware uses the floating-point unit; where it
// is not, ScaleDecimalHardware gives the software result.
bool HardwareExtendedAvailable();

}  // namespace veldanor
