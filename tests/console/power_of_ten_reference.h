// An exact reference for the power-of-ten constants of the extended
// arithmetic: 10^p and 10^-p rounded to nearest, ties to even, to a 64-bit
// significand, worked out with unbounded integers (no floating point at
// all). Shared by the extended arithmetic tests, which compare the table
// with it, and tools/generate_powers_of_ten, which prints the table from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/extended_arithmetic.h"

namespace veldanor::testkit {

// A natural number in 32-bit limbs, least significant first, no leading zero limb.
class BigNatural {
 public:
  explicit BigNatural(std::uint32_t value = 0) {
    if (value != 0) limbs_.push_back(value);
  }

  static BigNatural PowerOfTen(int power) {
    BigNatural result(1);
    for (int i = 0; i < power; ++i) result.MultiplySmall(10);
    return result;
  }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // 2 × this + bit.
  void DoubleAndAdd(bool bit) {
    std::uint32_t carry = bit ? 1 : 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> 31;
      limb = (limb << 1) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  // this - other, for other <= this.
  void Subtract(const BigNatural& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      if (difference < 0) difference += std::int64_t{1} << 32;
      limbs_[i] = static_cast<std::uint32_t>(difference);
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  // -1, 0 or 1 as this is below, equal to or above other.
  int Compare(const BigNatural& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // The number of binary digits (0 for zero).
  int BitLength() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  bool Bit(int index) const {
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1) != 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// (quotient + fraction) × 2^exponent rounded to a 64-bit significand, for
// quotient in [2^63, 2^64) and a fraction in [0, 1) that compares with one
// half as against_half says (-1 below, 0 equal, 1 above): to nearest, ties
// to the even quotient.
inline ExtendedConstant RoundToSixtyFourBits(std::uint64_t quotient, int exponent,
                                             int against_half) {
  const bool up = against_half > 0 || (against_half == 0 && (quotient & 1) != 0);
  if (!up) return {quotient, exponent};
  if (quotient == ~std::uint64_t{0}) return {std::uint64_t{1} << 63, exponent + 1};
  return {quotient + 1, exponent};
}

// 10^power (power may be negative) rounded to nearest, ties to even, to a
// 64-bit significand with its top bit set.
inline ExtendedConstant ExactPowerOfTen(int power) {
  const BigNatural ten_power = BigNatural::PowerOfTen(power < 0 ? -power : power);
  const int length = ten_power.BitLength();
  if (power >= 0) {
    // The top 64 bits of the integer, then the bits below decide.
    if (length <= 64) {
      std::uint64_t value = 0;
      for (int i = length - 1; i >= 0; --i) value = (value << 1) | (ten_power.Bit(i) ? 1 : 0);
      return {value << (64 - length), length - 64};
    }
    const int shift = length - 64;
    std::uint64_t quotient = 0;
    for (int i = length - 1; i >= shift; --i)
      quotient = (quotient << 1) | (ten_power.Bit(i) ? 1 : 0);
    const bool half_bit = ten_power.Bit(shift - 1);
    bool below_half_bits = false;
    for (int i = shift - 2; i >= 0 && !below_half_bits; --i) below_half_bits = ten_power.Bit(i);
    const int against_half = !half_bit ? -1 : below_half_bits ? 1 : 0;
    return RoundToSixtyFourBits(quotient, shift, against_half);
  }
  // 2^k / 10^-power lies in [2^63, 2^64) for k = 63 + length (10^n is no power
  // of two for n >= 1); long division gives its quotient and remainder.
  const int k = 63 + length;
  BigNatural remainder;
  std::uint64_t quotient = 0;
  for (int i = k; i >= 0; --i) {
    remainder.DoubleAndAdd(i == k);  // the bits of 2^k, from the top
    const bool fits = remainder.Compare(ten_power) >= 0;
    if (fits) remainder.Subtract(ten_power);
    if (i < 64) quotient = (quotient << 1) | (fits ? 1 : 0);
  }
  BigNatural twice_remainder = remainder;
  twice_remainder.DoubleAndAdd(false);
  return RoundToSixtyFourBits(quotient, -k, twice_remainder.Compare(ten_power));
}

}  // namespace veldanor::testkit
