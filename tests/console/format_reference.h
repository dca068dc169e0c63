// Independent references for FormatSingle, shared by the number text tests
// and tools/check_all_singles.
//
// ReferenceFormat takes the first 8 significant digits of the exact decimal
// value from ExactLeadingDigits (integer arithmetic in base 10^9), applies the
// half-up rule as decimal string arithmetic and lays the digits out power of
// ten by power of ten. CLibraryLeadingDigits gives the same 8 digits from the
// C library's decimal expansion; it is slower and serves to check
// ExactLeadingDigits.
//
// Why 8 exact digits decide the rounding: let x be the magnitude and u the
// unit of its 7th significant digit, so x = (first 7 digits) · u + r with
// 0 <= r < u. Halves go upward, also on an exact tie, so the 7th digit goes
// up exactly when r >= u / 2, which is exactly when the 8th digit of x,
// truncated, is 5 or more; an exact tie (8th digit 5 and nothing after it)
// needs no look past the 8th digit either. So no digit after the 8th is
// needed, but the 8 must be truncated, not rounded: a rounded expansion can
// turn ...4999... into ...5000..., and a value just below a tie would go up.
// ExactLeadingDigits computes the whole decimal value as an exact integer (at
// most 112 digits), so nothing is rounded at all; CLibraryLeadingDigits
// detects that carry and then prints every digit.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/single.h"

namespace veldanor::testkit {

namespace exact_decimal {

constexpr std::uint64_t kLimbBase = 1000000000;  // 10^9: one limb holds 9 decimal digits

// A nonnegative integer in base 10^9, least significant limb first. 13 limbs
// hold 117 digits; the largest number needed, m · 5^149 with m < 2^24, is
// below 2^24 · 5^149 < 10^112.
struct DecimalInteger {
  std::array<std::uint32_t, 13> limbs{};
  int size = 0;  // limbs in use; the top one is nonzero
};

// number · factor, exactly; factor < 2^24, so a limb product plus carry stays
// below 2^24 · 10^9 + 2^24 < 2^64.
constexpr DecimalInteger Times(const DecimalInteger& number, std::uint32_t factor) {
  DecimalInteger product;
  std::uint64_t carry = 0;
  for (int i = 0; i < number.size; ++i) {
    const std::uint64_t wide = std::uint64_t{number.limbs[i]} * factor + carry;
    product.limbs[i] = static_cast<std::uint32_t>(wide % kLimbBase);
    carry = wide / kLimbBase;
  }
  product.size = number.size;
  for (; carry != 0; carry /= kLimbBase) {
    product.limbs[product.size++] = static_cast<std::uint32_t>(carry % kLimbBase);
  }
  return product;
}

// sum += addend, exactly.
constexpr void Add(DecimalInteger& sum, const DecimalInteger& addend) {
  std::uint32_t carry = 0;
  int i = 0;
  for (; i < addend.size || carry != 0; ++i) {
    std::uint32_t limb = (i < sum.size ? sum.limbs[i] : 0) + carry;
    if (i < addend.size) limb += addend.limbs[i];
    carry = limb >= kLimbBase ? 1 : 0;
    sum.limbs[i] = carry != 0 ? limb - static_cast<std::uint32_t>(kLimbBase) : limb;
  }
  if (i > sum.size) sum.size = i;
}

// 2^q = digits / 10^decimal_places exactly: 2^q itself for q >= 0, and
// 5^-q / 10^-q for q < 0 (2^-k = 5^k / 10^k).
struct PowerOfTwo {
  DecimalInteger digits;
  int decimal_places = 0;
};

constexpr int kLowestExponent = -149;  // every binary32 value is a multiple of 2^-149
constexpr int kHighestExponent = 127;  // and below 2^128

constexpr std::array<PowerOfTwo, kHighestExponent - kLowestExponent + 1> MakePowersOfTwo() {
  std::array<PowerOfTwo, kHighestExponent - kLowestExponent + 1> table{};
  DecimalInteger one;
  one.limbs[0] = 1;
  one.size = 1;
  DecimalInteger power = one;
  for (int q = 0; q <= kHighestExponent; ++q) {
    table[static_cast<std::size_t>(q - kLowestExponent)] = {power, 0};
    power = Times(power, 2);
  }
  power = one;
  for (int k = 1; k <= -kLowestExponent; ++k) {
    power = Times(power, 5);
    table[static_cast<std::size_t>(-k - kLowestExponent)] = {power, k};
  }
  return table;
}

inline constexpr auto kPowersOfTwo = MakePowersOfTwo();

}  // namespace exact_decimal

// The first 8 significant digits of n / 10^decimal_places (truncated) and
// the decimal exponent of the first one; n is nonzero.
inline void LeadingDigits(const exact_decimal::DecimalInteger& n, int decimal_places,
                          char (&digits)[8], int& exponent) {
  using exact_decimal::kLimbBase;
  // The top two limbs of n: head = top · 10^9 + next (next = 0 when n has
  // one limb, as the exact expansion goes on with zeros) has top_digits + 9
  // digits, at least 10, and begins with the first digits of n.
  const std::uint64_t top = n.limbs[static_cast<std::size_t>(n.size - 1)];
  const std::uint64_t next = n.size >= 2 ? n.limbs[static_cast<std::size_t>(n.size - 2)] : 0;
  const std::uint64_t head = top * kLimbBase + next;
  int top_digits = 1;
  std::uint64_t ten_power = 10;  // 10^top_digits
  for (; ten_power <= top; ten_power *= 10) ++top_digits;
  // Of the top_digits + 9 digits of head, drop the last top_digits + 1.
  const auto first_eight = static_cast<std::uint32_t>(head / (ten_power * 10));
  // Written as two halves of 4 digits, each from its right end.
  std::uint32_t high = first_eight / 10000, low = first_eight % 10000;
  for (int i = 3; i >= 0; --i, high /= 10, low /= 10) {
    digits[i] = static_cast<char>('0' + high % 10);
    digits[4 + i] = static_cast<char>('0' + low % 10);
  }
  exponent = 9 * (n.size - 1) + top_digits - 1 - decimal_places;
}

// The first 8 significant digits of |value| (truncated, not rounded) and the
// decimal exponent of the first one, from the exact value. value is finite
// and nonzero.
inline void ExactLeadingDigits(Single value, char (&digits)[8], int& exponent) {
  using namespace exact_decimal;
  // |value| = m · 2^q with m odd: frexp gives f · 2^e with 1/2 <= f < 1, and
  // f · 2^24 is an integer because a binary32 significand has 24 bits. With
  // m odd, q lies in the table's range.
  int e = 0;
  const Single fraction = std::frexp(std::fabs(value), &e);
  std::uint32_t m = static_cast<std::uint32_t>(fraction * 0x1p24f);
  int q = e - 24;
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  q += zeros;

  // |value| = m · digits / 10^decimal_places, and the product is exact.
  const PowerOfTwo& power = kPowersOfTwo[static_cast<std::size_t>(q - kLowestExponent)];
  LeadingDigits(Times(power.digits, m), power.decimal_places, digits, exponent);
}

// The same digits from the C library's exact decimal expansion (a binary32
// value widened to binary64 is unchanged).
inline void CLibraryLeadingDigits(Single value, char (&digits)[8], int& exponent) {
  const double magnitude = std::fabs(static_cast<double>(value));
  char text[200];
  // 17 digits after the first: the C library rounds at the 18th, which can
  // reach the 8th digit only by a carry that leaves digits 9..18 all zero;
  // then print all digits (no binary32 value has more than 112).
  for (int precision : {17, 150}) {
    std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 7);
    const char* e = std::strchr(text, 'e');
    exponent = std::atoi(e + 1);
    bool carry_possible = true;
    for (const char* c = text + 9; c < e; ++c) {
      if (*c != '0') carry_possible = false;
    }
    if (!carry_possible) return;
  }
}

// The printed form of a nonzero value from its first 8 significant digits
// (truncated) and the decimal exponent of the first.
inline std::string ReferenceText(bool negative, const char (&digits)[8], int exponent) {
  // Half-up at the 8th digit, as decimal string arithmetic.
  char kept[7];
  std::memcpy(kept, digits, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0) {
      kept[0] = '1';  // seven nines plus one unit: 1000000, one decade up
      ++exponent;
    } else {
      ++kept[i];
    }
  }
  int n = 7;
  while (n > 1 && kept[n - 1] == '0') --n;
  const int last = exponent - n + 1;  // power of ten of the last digit

  char text[16];
  int length = 0;
  text[length++] = negative ? '-' : ' ';
  if (last >= -7 && last <= 7 && exponent < 7) {
    // Fixed: the digit of each power of ten, from the first digit (or the
    // units) down to the units (or the last digit), zeros outside kept.
    auto digit_at = [&](int power) {
      const int index = exponent - power;
      return index >= 0 && index < n ? kept[index] : '0';
    };
    for (int power = exponent; power >= 0; --power) text[length++] = digit_at(power);
    if (last < 0) {
      text[length++] = '.';
      for (int power = -1; power >= last; --power) text[length++] = digit_at(power);
    }
  } else {
    text[length++] = kept[0];
    if (n > 1) {
      text[length++] = '.';
      for (int i = 1; i < n; ++i) text[length++] = kept[i];
    }
    const int magnitude = std::abs(exponent);
    text[length++] = 'E';
    text[length++] = exponent < 0 ? '-' : '+';
    text[length++] = static_cast<char>('0' + magnitude / 10);
    text[length++] = static_cast<char>('0' + magnitude % 10);
  }
  return std::string(text, static_cast<std::size_t>(length));
}

inline std::string ReferenceFormat(Single value) {
  if (value == 0) return " 0";
  char digits[8];
  int exponent;
  ExactLeadingDigits(value, digits, exponent);
  return ReferenceText(std::signbit(value), digits, exponent);
}

// The reference text of -value given that of value (value >= 0): the same
// digits after a minus sign; zero is printed without one.
inline std::string NegatedReferenceText(std::string text) {
  if (text != " 0") text[0] = '-';
  return text;
}

inline Single SingleFromBits(std::uint32_t bits) {
  return std::bit_cast<Single>(bits);
}

inline bool IsFinitePattern(std::uint32_t bits) {
  return (bits & 0x7F800000u) != 0x7F800000u;
}

}  // namespace veldanor::testkit
