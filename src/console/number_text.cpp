// FormatSingle: the printed form of a Single. The digits come from the exact
// value of the binary32 number with integer arithmetic (a few 32-bit limbs),
// so the 8th digit decides the rounding of the 7th exactly: halves upward.
// PrintNumber calls it.
#include "console/number_text.h"

#include <array>
#include <bit>
#include <cstdint>

namespace veldanor {
namespace {

constexpr std::uint32_t kBillion = 1000000000u;
constexpr std::uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

// An unsigned integer of up to 256 bits, little-endian 32-bit limbs. The
// largest value needed is below 2^24 · 10^52 < 2^197.
struct WideInteger {
  std::array<std::uint32_t, 8> limbs{};
  int size = 0;  // limbs in use; limbs above are 0
};

void MultiplySmall(WideInteger& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < number.size; ++i) {
    const std::uint64_t product = std::uint64_t{number.limbs[i]} * factor + carry;
    number.limbs[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) number.limbs[number.size++] = static_cast<std::uint32_t>(carry);
}

void DivideSmall(WideInteger& number, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (int i = number.size - 1; i >= 0; --i) {
    const std::uint64_t current = (remainder << 32) | number.limbs[i];
    number.limbs[i] = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  while (number.size > 0 && number.limbs[number.size - 1] == 0) --number.size;
}

// number × 10^power.
void MultiplyByPowerOfTen(WideInteger& number, int power) {
  for (; power >= 9; power -= 9) MultiplySmall(number, kBillion);
  if (power > 0) MultiplySmall(number, kPowersOfTen[power]);
}

// floor(number / 10^power).
void DivideByPowerOfTen(WideInteger& number, int power) {
  for (; power >= 9; power -= 9) DivideSmall(number, kBillion);
  if (power > 0) DivideSmall(number, kPowersOfTen[power]);
}

// significand × 2^shift as a wide integer (shift >= 0).
WideInteger ShiftedSignificand(std::uint32_t significand, int shift) {
  WideInteger number;
  const int limb = shift / 32, bit = shift % 32;
  const std::uint64_t wide = std::uint64_t{significand} << bit;
  number.limbs[limb] = static_cast<std::uint32_t>(wide);
  number.limbs[limb + 1] = static_cast<std::uint32_t>(wide >> 32);
  number.size = limb + 2;
  while (number.size > 0 && number.limbs[number.size - 1] == 0) --number.size;
  return number;
}

// floor(number / 2^shift) for a result known to fit in 32 bits.
std::uint64_t ShiftRightToWord(const WideInteger& number, int shift) {
  const int first = shift / 32, bit = shift % 32;
  auto limb = [&](int index) -> std::uint64_t {
    return index < number.size ? number.limbs[index] : 0;
  };
  return ((limb(first + 1) << 32) | limb(first)) >> bit;
}

// floor(significand × 2^binary_exponent × 10^decimal_shift): the exact value
// scaled to 8 or 9 digits.
std::uint64_t ScaledDigits(std::uint32_t significand, int binary_exponent, int decimal_shift) {
  if (binary_exponent >= 0 && decimal_shift >= 0) {
    // The value is below 10^9 here: plain 64-bit arithmetic.
    std::uint64_t result = std::uint64_t{significand} << binary_exponent;
    for (int i = 0; i < decimal_shift; ++i) result *= 10;
    return result;
  }
  if (binary_exponent >= 0) {
    WideInteger number = ShiftedSignificand(significand, binary_exponent);
    DivideByPowerOfTen(number, -decimal_shift);
    return number.size == 0
               ? 0
               : (std::uint64_t{number.size > 1 ? number.limbs[1] : 0u} << 32) | number.limbs[0];
  }
  WideInteger number = ShiftedSignificand(significand, 0);
  MultiplyByPowerOfTen(number, decimal_shift);
  return ShiftRightToWord(number, -binary_exponent);
}

}  // namespace

std::string FormatSingle(Single value) {
  std::string text(1, value < 0 ? '-' : ' ');

  // Step 1: decode the magnitude as significand × 2^binary_exponent.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
  const int biased = static_cast<int>(bits >> 23);
  std::uint32_t significand = bits & 0x7FFFFFu;
  int binary_exponent = -149;
  if (biased != 0) {
    significand |= 0x800000u;
    binary_exponent = biased - 150;
  }
  if (significand == 0) return text + "0";

  // Step 2: the first 8 significant digits, truncated. The value is at least
  // 2^(top bit), so estimate = floor(top · log10 2) is the decimal exponent
  // of the first digit or one less (78913 / 2^18 is just below log10 2).
  const int top = binary_exponent + static_cast<int>(std::bit_width(significand)) - 1;
  int first_digit_exponent = (top * 78913) >> 18;
  std::uint64_t digits = ScaledDigits(significand, binary_exponent, 7 - first_digit_exponent);
  if (digits >= 100000000u) {
    digits /= 10;  // floor(floor(x) / 10) = floor(x / 10)
    ++first_digit_exponent;
  }

  // Step 3: 7 digits, the 8th rounding upward from 5 on; a carry out of
  // 9999999 moves one decade up.
  std::uint32_t kept = static_cast<std::uint32_t>(digits / 10) + (digits % 10 >= 5 ? 1 : 0);
  if (kept == 10000000u) {
    kept = 1000000u;
    ++first_digit_exponent;
  }
  int last_digit_exponent = first_digit_exponent - 6;  // p
  while (kept % 10 == 0) {
    kept /= 10;
    ++last_digit_exponent;
  }
  const std::string d = std::to_string(kept);
  const int n = static_cast<int>(d.size());
  const int p = last_digit_exponent;

  // Step 4: fixed notation below 10^7 down to the seventh decimal place.
  if (p >= -7 && p <= 7 && p + n <= 7) {
    const int k = p + n;  // digits before the point
    if (k >= n) {
      text += d;
      text.append(static_cast<std::size_t>(k - n), '0');
    } else if (k > 0) {
      text += d.substr(0, static_cast<std::size_t>(k));
      text += '.';
      text += d.substr(static_cast<std::size_t>(k));
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-k), '0');
      text += d;
    }
    return text;
  }

  // Step 5: scientific notation, exponent of the first digit, two digits.
  const int e = p + n - 1;
  text += d[0];
  if (n > 1) {
    text += '.';
    text += d.substr(1);
  }
  text += 'E';
  text += e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

}  // namespace veldanor
