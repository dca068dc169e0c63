// FormatSingle: the printed form of a Single, from the exact value of the
// binary32 number. PrintNumber calls it.
//
// How the digits are found. The magnitude is m × 2^q with m below 2^24. Its
// first significant digit stands at 10^e, where e is floor(log10 2^top) for
// the top bit of m × 2^q, or one more. The first 8 significant digits of the
// exact value, truncated, are
//   D = floor(m × 2^q × 10^s),  s = 7 - e  (9 digits when e was one short),
// and one product gives them: kPowersOfTen holds each 10^s needed as a
// 128-bit integer P times 2^x, so D is m × P, 24 by 128 bits, shifted right
// by -(q + x).
//   - For s >= 0, P is 5^s shifted left, P × 2^x is exactly 10^s: D is exact.
//   - For s < 0 (k = -s), P is 2^g / 5^k rounded up, with 2^g >= 2^127 × 5^k.
//     P is too large by less than 1, so the product exceeds the exact
//     m × 2^q × 10^s by less than m × 2^(q-k-g) < 2^(24+q-k) / (2^127 × 5^k),
//     which is at most 5^-k as q - k <= 103 (q <= 104). The exact value is a
//     whole multiple of 5^-k (it is m × 2^(q-k) / 5^k, and q >= k since
//     2^q > 10^e / 2^24 > 10^k / 2 >= 2^k), so it lies at least 5^-k below
//     the next integer and the excess leaves its floor unchanged.
// The 8th digit then rounds the 7th, halves upward, and the 7 digits are
// written in fixed or scientific notation straight into the result.
#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace veldanor {
namespace {

// An unsigned integer in little-endian 32-bit limbs, wide enough for 2^199
// (2^127 × 5^31 rounded up to a power of two), used only to build the table.
using WideLimbs = std::array<std::uint32_t, 8>;

constexpr void MultiplyBy(WideLimbs& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : number) {
    carry += std::uint64_t{limb} * factor;
    limb = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
}

// number = floor(number / divisor).
constexpr void DivideBy(WideLimbs& number, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (int i = static_cast<int>(number.size()) - 1; i >= 0; --i) {
    const std::uint64_t current = (remainder << 32) | number[i];
    number[i] = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
}

constexpr void AddOne(WideLimbs& number) {
  for (std::uint32_t& limb : number) {
    if (++limb != 0) return;
  }
}

constexpr int BitWidth(const WideLimbs& number) {
  for (int i = static_cast<int>(number.size()) - 1; i >= 0; --i) {
    if (number[i] != 0) return 32 * i + static_cast<int>(std::bit_width(number[i]));
  }
  return 0;
}

constexpr WideLimbs PowerOfTwo(int exponent) {
  WideLimbs number{};
  number[exponent / 32] = std::uint32_t{1} << (exponent % 32);
  return number;
}

constexpr WideLimbs PowerOfFive(int exponent) {
  WideLimbs number{1};
  for (int i = 0; i < exponent; ++i) MultiplyBy(number, 5);
  return number;
}

// 10^s = significand × 2^exponent; the significand's top bit is bit 127.
struct PowerOfTen {
  std::array<std::uint32_t, 4> significand{};  // little-endian 32-bit limbs
  int exponent = 0;
};

constexpr int kMinPower = -31;  // s for the values up to 3.4E+38 (e = 38)
constexpr int kMaxPower = 52;   // s for the smallest subnormals (e = -45)

// 10^s = 5^s × 2^s: for s >= 0 the exact 5^s shifted left to 128 bits; for
// s < 0, floor(2^g / 5^k) + 1 with g = 127 + (bits of 5^k), the least g with
// 2^g >= 2^127 × 5^k.
constexpr PowerOfTen MakePowerOfTen(int s) {
  WideLimbs number{};
  int exponent = 0;
  if (s >= 0) {
    number = PowerOfFive(s);
    const int shift = 128 - BitWidth(number);
    for (int i = 0; i < shift; ++i) MultiplyBy(number, 2);
    exponent = s - shift;
  } else {
    const int g = 127 + BitWidth(PowerOfFive(-s));
    number = PowerOfTwo(g);
    for (int i = 0; i < -s; ++i) DivideBy(number, 5);  // floor(floor(n / a) / b) = floor(n / ab)
    AddOne(number);
    exponent = s - g;
  }
  PowerOfTen power;
  if (BitWidth(number) != 128) return power;  // a zero significand, refused below
  std::copy_n(number.begin(), power.significand.size(), power.significand.begin());
  power.exponent = exponent;
  return power;
}

using PowerOfTenTable = std::array<PowerOfTen, kMaxPower - kMinPower + 1>;

constexpr PowerOfTenTable MakePowersOfTen() {
  PowerOfTenTable powers;
  for (int s = kMinPower; s <= kMaxPower; ++s) powers[s - kMinPower] = MakePowerOfTen(s);
  return powers;
}

constexpr PowerOfTenTable kPowersOfTen = MakePowersOfTen();

static_assert(std::all_of(kPowersOfTen.begin(), kPowersOfTen.end(),
                          [](const PowerOfTen& power) { return power.significand[3] >> 31 == 1; }),
              "every significand has exactly 128 bits");
static_assert(kPowersOfTen[-kMinPower].significand[3] == 0x80000000u &&
                  kPowersOfTen[-kMinPower].exponent == -127,
              "10^0 = 2^127 × 2^-127");
static_assert(kPowersOfTen[-1 - kMinPower].significand[0] == 0xCCCCCCCDu &&
                  kPowersOfTen[-1 - kMinPower].significand[3] == 0xCCCCCCCCu &&
                  kPowersOfTen[-1 - kMinPower].exponent == -131,
              "10^-1 = (floor(2^130 / 5) + 1) × 2^-131");

// floor(m × 2^q × 10^s) for m below 2^24 and a result below 10^9.
std::uint32_t ScaledDigits(std::uint32_t m, int q, int s) {
  const PowerOfTen& power = kPowersOfTen[static_cast<std::size_t>(s - kMinPower)];
  // floor(m × P / 2^96): limb by limb, each partial product plus the carry
  // out of the limbs below it.
  const std::array<std::uint32_t, 4>& limb = power.significand;
  std::uint64_t high = std::uint64_t{limb[0]} * m;
  high = (high >> 32) + std::uint64_t{limb[1]} * m;
  high = (high >> 32) + std::uint64_t{limb[2]} * m;
  high = (high >> 32) + std::uint64_t{limb[3]} * m;
  // floor(m × P × 2^(x + q)); the shift -(x + q) lies between 104 and 127
  // for every Single, and floor(floor(n / 2^96) / 2^t) = floor(n / 2^(96 + t)).
  return static_cast<std::uint32_t>(high >> (-(power.exponent + q) - 96));
}

// The 7 significant digits shown, and the decimal exponent of the first.
struct ShownDigits {
  std::uint32_t digits;  // 1000000 .. 9999999
  int exponent;
};

// The digits of m × 2^q (m > 0): the first 8 of the exact value, truncated,
// the 8th rounding the 7th upward from 5 on.
ShownDigits RoundedDigits(std::uint32_t m, int q) {
  // The value is at least 2^top, so floor(top × log10 2) is the exponent of
  // its first digit or one less (78913 / 2^18 is just below log10 2).
  const int top = q + static_cast<int>(std::bit_width(m)) - 1;
  int exponent = (top * 78913) >> 18;
  const std::uint32_t digits = ScaledDigits(m, q, 7 - exponent);
  // 9 digits when the exponent was one short; floor(floor(x) / 10) = floor(x / 10).
  const bool nine = digits >= 100000000u;
  const std::uint32_t eight = nine ? digits / 10 : digits;
  exponent += nine ? 1 : 0;
  // The 8th digit rounds the 7th, halves upward.
  std::uint32_t kept = (eight + 5) / 10;
  if (kept == 10000000u) {  // 9999999 carried into the next decade
    kept = 1000000u;
    ++exponent;
  }
  return {kept, exponent};
}

// The 7 digits of digits (1000000 .. 9999999) from out on, with a '.' ahead
// of the digit at index point unless point is 7.
void WriteDigits(char* out, std::uint32_t digits, int point) {
  const auto put = [out, point](int index, std::uint32_t digit) {
    out[index < point ? index : index + 1] = static_cast<char>('0' + digit);
  };
  // Each digit by constant divisions of its own, none waiting for another.
  const std::uint32_t high = digits / 10000, low = digits % 10000;  // 3 and 4 digits
  put(0, high / 100);
  put(1, high / 10 % 10);
  put(2, high % 10);
  put(3, low / 1000);
  put(4, low / 100 % 10);
  put(5, low / 10 % 10);
  put(6, low % 10);
  if (point < 7) out[point] = '.';
}

// The digits shown without their trailing zeros: 1 .. 7.
int SignificantCount(std::uint32_t digits) {
  int count = 7;
  for (; digits % 10 == 0; digits /= 10) --count;
  return count;
}

// Fixed notation for a first digit at 10^exponent (-7 <= exponent <= 6) and
// count significant digits: the digits before the point, or a point and
// zeros ahead of the digits; no zero before the point.
char* WriteFixed(char* out, std::uint32_t digits, int count, int exponent) {
  const int before = exponent + 1;  // digits before the point
  if (before <= 0) {
    std::copy_n(".000000", 7, out);  // the digits overwrite the zeros beyond -before
    out += 1 - before;
    WriteDigits(out, digits, 7);
    return out + count;
  }
  WriteDigits(out, digits, before < count ? before : 7);
  // A whole number ends with the zeros among the 7 digits.
  return before < count ? out + count + 1 : out + before;
}

// d.ddddddE+xx: the first digit, the others after a point, two exponent digits.
char* WriteScientific(char* out, std::uint32_t digits, int count, int exponent) {
  WriteDigits(out, digits, 1);
  out += count > 1 ? count + 1 : 1;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// The printed form of m × 2^q (m > 0) after the sign: fixed notation below
// 10^7 while the last significant digit is at most 7 places after the point,
// scientific otherwise.
char* WriteMagnitude(char* out, std::uint32_t m, int q) {
  const ShownDigits shown = RoundedDigits(m, q);
  const int count = SignificantCount(shown.digits);
  if (shown.exponent < 7 && shown.exponent + 1 - count >= -7) {
    return WriteFixed(out, shown.digits, count, shown.exponent);
  }
  return WriteScientific(out, shown.digits, count, shown.exponent);
}

}  // namespace

// The text is written straight into the string's own buffer, 15 characters:
// the longest text while it is written is " .000000" and 7 digits. No other
// string is made.
std::string FormatSingle(Single value) {
  std::string text(15, ' ');
  char* const start = text.data();
  char* out = start;
  *out++ = value < 0 ? '-' : ' ';

  // The magnitude as m × 2^q.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
  const std::uint32_t biased = bits >> 23;
  const std::uint32_t m = (bits & 0x7FFFFFu) | (biased != 0 ? 0x800000u : 0u);
  const int q = biased != 0 ? static_cast<int>(biased) - 150 : -149;
  if (m == 0) {
    *out++ = '0';
  } else {
    out = WriteMagnitude(out, m, q);
  }
  text.resize(static_cast<std::size_t>(out - start));
  return text;
}

}  // namespace veldanor
