// Prints the table of power-of-ten constants of src/console/extended_arithmetic.cpp
// (kPowersOfTen), each power rounded exactly to a 64-bit significand by the
// big-integer reference of tests/console/power_of_ten_reference.h; its output
// replaces the table in the source as it stands.
// Build on request: cmake --build build --target generate_powers_of_ten
// Run: build/tests/generate_powers_of_ten
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/extended_arithmetic.h"
#include "console/power_of_ten_reference.h"

int main() {
  using namespace veldanor;
  std::printf("const std::array<ExtendedConstant, kPowerOfTenCount> kPowersOfTen = {{\n");
  for (int i = 0; i < kPowerOfTenCount; ++i) {
    const int power = PowerOfTenAt(i);
    const ExtendedConstant constant = testkit::ExactPowerOfTen(power);
    char entry[48];
    std::snprintf(entry, sizeof entry, "{0x%016" PRIX64 "ULL, %d},", constant.significand,
                  constant.exponent);
    std::printf("    %-31s  // 1E%d\n", entry, power);
  }
  std::printf("}};\n");
  return 0;
}
