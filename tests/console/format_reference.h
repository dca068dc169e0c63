// An independent reference for FormatSingle, shared by the number text tests
// and tools/check_all_singles: the C library prints the exact decimal
// expansion of a binary32 value (widened to binary64, which is exact), and
// the half-up rule and the layout are applied to that text.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/single.h"

namespace veldanor::testing {

// The first 8 significant digits of |value| (truncated, not rounded) and
// the decimal exponent of the first one. value is finite and nonzero.
inline void ExactLeadingDigits(Single value, std::string& digits, int& exponent) {
  const double magnitude = std::fabs(static_cast<double>(value));
  char text[200];
  // 17 digits after the first: the C library rounds at the 18th, which can
  // reach the 8th digit only by a carry that leaves digits 9..18 all zero;
  // then print all digits (no binary32 value has more than 112).
  for (int precision : {17, 150}) {
    std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
    digits.assign(1, text[0]);
    digits.append(text + 2, 7);
    const char* e = std::strchr(text, 'e');
    exponent = std::atoi(e + 1);
    bool carry_possible = true;
    for (const char* c = text + 9; c < e; ++c) {
      if (*c != '0') carry_possible = false;
    }
    if (!carry_possible) return;
  }
}

inline std::string ReferenceFormat(Single value) {
  const std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  if (value == 0) return " 0";
  std::string digits;
  int exponent;
  ExactLeadingDigits(value, digits, exponent);

  // Half-up at the 8th digit, as decimal string arithmetic.
  std::string kept = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
      kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      kept = "1" + kept.substr(0, 6);
      ++exponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int n = static_cast<int>(kept.size());
  const int last = exponent - n + 1;  // power of ten of the last digit

  if (last >= -7 && last <= 7 && exponent < 7) {
    // Place the point in a digit string padded with zeros on both sides.
    std::string padded = std::string(8, '0') + kept + std::string(8, '0');
    const int point = 8 + exponent + 1;  // digits before the point in padded
    std::string whole = padded.substr(0, static_cast<std::size_t>(point));
    std::string fraction = padded.substr(static_cast<std::size_t>(point));
    whole.erase(0, whole.find_first_not_of('0'));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return sign + kept.substr(0, 1) + (n > 1 ? "." + kept.substr(1) : "") + tail;
}

inline Single SingleFromBits(std::uint32_t bits) {
  return std::bit_cast<Single>(bits);
}

inline bool IsFinitePattern(std::uint32_t bits) {
  return (bits & 0x7F800000u) != 0x7F800000u;
}

}  // namespace veldanor::testing
