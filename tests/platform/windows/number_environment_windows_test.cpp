// The number environment on Windows: the x87 unit's control word after the
// set-up is 64-bit precision with rounding to nearest (whatever it was
// before), the SSE unit rounds to nearest too, and the put-back restores
// what was there. NO87 chooses the software arithmetic; both give the same
// results (extended_arithmetic_test compares them bit for bit).
#include <gtest/gtest.h>

#include <cstdint>

#include "console/extended_arithmetic.h"
#include "console/number_environment.h"

namespace veldanor {
namespace {

std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetControlWord(std::uint16_t word) {
  asm volatile("fldcw %0" : : "m"(word));
}

std::uint32_t Mxcsr() {
  std::uint32_t value = 0;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
}

constexpr std::uint16_t kPrecisionBits = 0x0300, kRoundingBits = 0x0C00;

TEST(NumberEnvironmentWindows, TheX87UnitGetsFullPrecisionAndRoundingToNearest) {
  ASSERT_TRUE(HardwareExtendedAvailable());
  const std::uint16_t before = ControlWord();
  // 24-bit precision, rounding towards zero: what a caller might leave.
  SetControlWord(static_cast<std::uint16_t>((before & ~(kPrecisionBits | kRoundingBits)) | 0x0C00));
  const std::uint16_t left = ControlWord();
  SetUpNumberEnvironment();
  EXPECT_EQ(ControlWord() & kPrecisionBits, kPrecisionBits);  // 64-bit significand
  EXPECT_EQ(ControlWord() & kRoundingBits, 0);                // to nearest
  EXPECT_EQ(Mxcsr() & 0x6000u, 0u);                           // SSE: to nearest
  ResetNumberEnvironment();
  EXPECT_EQ(ControlWord() & (kPrecisionBits | kRoundingBits), kPrecisionBits);
  RestoreNumberEnvironment();
  EXPECT_EQ(ControlWord(), left);
  SetControlWord(before);
}

}  // namespace
}  // namespace veldanor
