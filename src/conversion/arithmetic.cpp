// Time-to-arc arithmetic. Every stored result is a binary32 value rounded to
// nearest, ties to even. CarrySixties does not loop once per sixty: it works
// out in closed form how far each run of identical steps goes.
#include "conversion/arithmetic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/number_environment.h"

namespace veldanor {
namespace {

constexpr Single kScale = 15.0f;
constexpr Single kCarryLimit = 60.0f;
constexpr Single kCarryStep = -60.0f;
constexpr Single kCarriedUnit = 1.0f;
constexpr double kDisplayScale = 100.0;

// A step count standing for "the loop never ends".
constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

Single ScaleOne(Single factor) {
  // The product has at most 28 significant bits: the binary32 multiplication
  // rounds it once, exactly like the extended product stored to binary32.
  const Single product = factor * kScale;
  if (std::isinf(product)) RaiseFloatingPointException(FloatingPointException::Overflow);
  return product;
}

// 2^power as a binary64 value, for powers in the binary32 range.
double PowerOfTwo(int power) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(power + 1023) << 52);
}

// The exponent of the lowest set bit of a finite nonzero binary32 value.
int LowestBitExponent(Single value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
  const int biased = static_cast<int>(bits >> 23);
  const std::uint32_t significand = (bits & 0x7FFFFFu) | (biased != 0 ? 0x800000u : 0u);
  return (biased != 0 ? biased : 1) - 150 + std::countr_zero(significand);
}

// The exponent of the leading bit of a positive normal binary32 value.
int LeadingBitExponent(Single value) {
  return static_cast<int>(std::bit_cast<std::uint32_t>(value) >> 23) - 127;
}

// ------------------------------------------------------------------------
// value += 1 repeated count times (kEndless: until it no longer changes),
// each sum rounded to binary32.
//
// While every intermediate value value + i is itself a binary32 value, each
// addition is exact and a run of them is one exact addition. value + i keeps
// the fractional bits of value, so with g the lowest bit of value it is
// representable while |value + i| < 2^24·g (for g < 1), or |value + i| <= 2^24
// for a whole value. At the edge of such a run one addition is rounded, which
// changes g; there are only a few dozen such edges.
// The further exact steps of +1 after the first one from value (finite).
std::uint64_t ExactStepsAfterFirst(Single value) {
  constexpr double kTwo24 = 16777216.0;
  if (value == 0) return static_cast<std::uint64_t>(kTwo24) - 1;  // 1 .. 2^24 are exact
  const double start = value;
  const double bit = PowerOfTwo(LowestBitExponent(value));
  if (bit >= 1) {
    return std::fabs(start) <= kTwo24 ? static_cast<std::uint64_t>(kTwo24 - start) - 1 : 0;
  }
  const double limit = kTwo24 * bit;  // |value + i| < limit
  if (std::fabs(start) >= limit) return 0;
  const double last = std::ceil(limit - start) - 1;  // largest i with start + i < limit
  return last >= 1 ? static_cast<std::uint64_t>(last) - 1 : 0;
}

Single AddOnes(Single value, std::uint64_t count) {
  if (!std::isfinite(value)) return value;
  while (count > 0) {
    const Single next = value + kCarriedUnit;
    if (next == value) return value;  // every further step keeps it
    // Take the first step as a rounded one (it is exact inside a run too),
    // then the exact rest of the run at once.
    const std::uint64_t run = std::min(ExactStepsAfterFirst(value), count - 1);
    value = next;
    count -= 1;
    if (run > 0) {
      value = static_cast<Single>(static_cast<double>(value) + static_cast<double>(run));
      count -= run;
    }
  }
  return value;
}

// ------------------------------------------------------------------------
// value += -60 while value >= 60, each difference rounded to binary32;
// returns the number of steps (kEndless when a step no longer changes the
// value, so the loop would never end) and leaves value where it stops.
//
// With g the lowest set bit of value, every value - 60·i is a multiple of
// min(g, 4) below 2^24·min(g, 4), hence exact: that covers all values below
// 2^26 and all that are not multiples of 8, and then the count is simply
// floor(value / 60). Above, from 2^26 to 2^30, the steps are rounded: inside
// one binade a step removes 64 (the first one may remove 56 in the binade of
// 2^26, where a tie goes to the even neighbour), so the steps well inside the
// binade are taken at once and the few near its lower edge one by one.
std::uint64_t SubtractSixties(Single& value) {
  std::uint64_t steps = 0;
  while (value >= kCarryLimit) {
    const int lowest = LowestBitExponent(value);
    if (static_cast<double>(value) < PowerOfTwo(24 + (lowest < 2 ? lowest : 2))) {
      const auto whole = static_cast<std::uint64_t>(value);  // floor: value is positive
      const std::uint64_t count = whole / 60;
      value = static_cast<Single>(static_cast<double>(value) - 60.0 * static_cast<double>(count));
      return steps + count;
    }
    const Single next = value + kCarryStep;
    if (next == value) return kEndless;
    value = next;
    ++steps;
    // value now lies in [2^26, 2^31), a multiple of 8; in its binade
    // [low, 2·low) with spacing u a step is 64 once value / 8 is even
    // (always for u >= 16) and the difference stays in the binade.
    const int leading = LeadingBitExponent(value);
    const double low = PowerOfTwo(leading);
    const int spacing = leading - 23;                 // exponent of the spacing
    const bool even = LowestBitExponent(value) >= 4;  // value / 8 even
    const double room = static_cast<double>(value) - low - 128;
    if (spacing >= 3 && spacing <= 6 && even && room >= 64) {
      const auto run = static_cast<std::uint64_t>(room / 64);
      value = static_cast<Single>(static_cast<double>(value) - 64.0 * static_cast<double>(run));
      steps += run;
    }
  }
  return steps;
}

}  // namespace

void ScaleToArc(ConversionVariables& variables) {
  variables.degrees = ScaleOne(variables.hours);
  variables.arc_minutes = ScaleOne(variables.time_minutes);
  variables.arc_seconds = ScaleOne(variables.time_seconds);
}

void CarrySixties(ConversionVariables& variables) {
  // Step 1: seconds into minutes.
  const std::uint64_t minutes_carried = SubtractSixties(variables.arc_seconds);
  variables.arc_minutes = AddOnes(variables.arc_minutes, minutes_carried);
  // Step 2: minutes into degrees.
  const std::uint64_t degrees_carried = SubtractSixties(variables.arc_minutes);
  variables.degrees = AddOnes(variables.degrees, degrees_carried);
}

Single TruncateSeconds(Single arc_seconds) {
  // The product has at most 31 significant bits, exact in binary64; floor is
  // exact, and n / 100 rounded to binary64 and then to binary32 equals the
  // once-rounded quotient.
  const double product = static_cast<double>(arc_seconds) * kDisplayScale;
  const double whole = std::floor(product);
  return static_cast<Single>(whole / kDisplayScale);
}

}  // namespace veldanor
