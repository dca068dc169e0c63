// FormatSingle against the printed forms it must give and against the exact
// reference of format_reference.h (exact decimal digits, half-up), and that
// reference's digits against the C library's decimal expansion.
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/format_reference.h"
#include "harness/sanitized.h"

namespace veldanor {
namespace {

using testkit::ReferenceFormat;
using testkit::SingleFromBits;

struct PrintedCase {
  std::uint32_t bits;
  const char* text;
};

// The worked examples of the printed form; each value is the binary32
// nearest to the decimal in the comment.
constexpr PrintedCase kPrintedForms[] = {
    {0x42A80000, " 84"},            // 84
    {0x41100000, " 9"},             // 9
    {0x00000000, " 0"},             // 0
    {0x80000000, " 0"},             // -0: no minus sign
    {0xC0A00000, "-5"},             // -5
    {0x41B40000, " 22.5"},          // 22.5
    {0x42460000, " 49.5"},          // 49.5
    {0x414570A4, " 12.34"},         // 12.34 (12.340000152...)
    {0x426FF5C3, " 59.99"},         // 59.99 (59.990001678...)
    {0x3F000000, " .5"},            // 0.5: no zero before the point
    {0xBF000000, "-.5"},            // -0.5
    {0x3D4CCCCD, " .05"},           // 0.05
    {0xBCA3D70A, "-.02"},           // -0.02 (-0.0199999995...): carry through nines
    {0x3DCCCCCD, " .1"},            // 0.1
    {0x40490FDB, " 3.141593"},      // 3.14159265 (3.14159274...): 8th digit 7
    {0x42F6E9E0, " 123.4568"},      // 123.456789
    {0x4996B438, " 1234567"},       // 1234567: k = 7, still fixed
    {0x4B18967F, " 9999999"},       // 9999999
    {0x4B189680, " 1E+07"},         // 10000000: p + n = 8
    {0x4B3C614E, " 1.234568E+07"},  // 12345678
    {0x4B7FFFFF, " 1.677722E+07"},  // 16777215: exact tie 1677721.5 goes up
    {0x49800004, " 1048577"},       // 1048576.5: exact tie goes up, not to even
    {0x3727C5AC, " .00001"},        // 0.00001 (9.99999974...E-6)
    {0x38D1B717, " .0001"},         // 0.000099999999
    {0x358637BD, " .000001"},       // 0.000001: p = -6 after the carry
    {0x33D6BF95, " .0000001"},      // 0.0000001: p = -7, still fixed
    {0x35C9539C, " .0000015"},      // 0.0000015: p = -7, n = 2
    {0x34210FB0, " 1.5E-07"},       // 0.00000015: p = -8
    {0x322BCC77, " 1E-08"},         // 0.00000001
    {0x3DFCD6DE, " .1234567"},      // 0.1234567: p = -7
    {0x3C4A457E, " 1.234567E-02"},  // 0.01234567: p = -8
    {0x3F7FFFFF, " .9999999"},      // largest below 1: 8th digit 4
    {0x7F7FFFFF, " 3.402823E+38"},  // largest Single
    {0x00000001, " 1.401298E-45"},  // smallest positive Single
    // Values around the dialogue: degrees, minutes, cut seconds.
    {0x426F6666, " 59.85"},  // 59.849998474121094
    {0x3EE147AE, " .44"},    // 0.4399999976158142
    {0xBE051EB8, "-.13"},    // -0.12999999523162842
};

TEST(FormatSingleTest, PrintedForms) {
  for (const PrintedCase& c : kPrintedForms) {
    EXPECT_EQ(FormatSingle(SingleFromBits(c.bits)), c.text) << std::hex << c.bits;
    // The reference must agree on these too, or it proves nothing elsewhere;
    // so must the negative's text made from the magnitude's, which the
    // exhaustive check uses.
    EXPECT_EQ(ReferenceFormat(SingleFromBits(c.bits)), c.text) << std::hex << c.bits;
    const std::string magnitude = ReferenceFormat(SingleFromBits(c.bits & 0x7FFFFFFFu));
    const std::string negative = ReferenceFormat(SingleFromBits(c.bits | 0x80000000u));
    EXPECT_EQ(testkit::NegatedReferenceText(magnitude), negative) << std::hex << c.bits;
  }
}

TEST(FormatSingleTest, EveryPowerOfTwoBothSigns) {
  for (int exponent = -149; exponent <= 127; ++exponent) {
    const Single value = std::ldexp(1.0f, exponent);
    EXPECT_EQ(FormatSingle(value), ReferenceFormat(value)) << "2^" << exponent;
    EXPECT_EQ(FormatSingle(-value), ReferenceFormat(-value)) << "-2^" << exponent;
  }
}

// Values whose exact expansion has exactly 8 significant digits, the last a
// 5: m / 2^j with m odd and m × 5^j an 8-digit number ending in 5. A spread
// sample per j.
struct ExactTie {
  Single value;
  std::uint64_t digits;  // m × 5^j
};

std::vector<ExactTie> SampledExactTies() {
  std::vector<ExactTie> ties;
  for (int j = 0; j <= 11; ++j) {
    std::uint64_t five_power = 1;
    for (int i = 0; i < j; ++i) five_power *= 5;
    for (std::uint64_t m = 1; m < (1u << 24); m += 2) {
      const std::uint64_t digits = m * five_power;
      if (digits < 10000000u) continue;
      if (digits >= 100000000u) break;
      if (digits % 10 != 5) continue;
      if (m % 4093 != 1 && j != 11 && m > 1000) continue;
      const Single value = std::ldexp(static_cast<Single>(m), -j);
      EXPECT_EQ(static_cast<double>(value), std::ldexp(static_cast<double>(m), -j));
      ties.push_back({value, digits});
    }
  }
  return ties;
}

// Every exact tie must round upward.
TEST(FormatSingleTest, ExactTiesAtTheEighthDigitGoUp) {
  const std::vector<ExactTie> ties = SampledExactTies();
  for (const ExactTie& tie : ties) {
    const std::string text = FormatSingle(tie.value);
    EXPECT_EQ(text, ReferenceFormat(tie.value)) << tie.digits << " at " << tie.value;
    // The 7 digits shown are the truncated ones plus one unit.
    const std::uint64_t up = tie.digits / 10 + 1;
    std::string shown;
    for (char c : text) {
      if (c >= '0' && c <= '9') shown += c;
      if (c == 'E') break;
    }
    std::string expected = std::to_string(up);
    expected.erase(expected.find_last_not_of('0') + 1);
    EXPECT_NE(shown.find(expected), std::string::npos) << text << " for " << tie.digits;
  }
  EXPECT_GT(ties.size(), 1000u);
}

// Over ten million random finite bit patterns against the reference, on all cores.
TEST(FormatSingleTest, RandomPatternsMatchExactReference) {
  // 10 million finite ones and more; a tenth of that under the sanitizers,
  // where each costs thirty times as much: what they look for (a read out
  // of bounds, an overflow) a million varied values find as well, and the
  // exhaustive check (tools/check_all_singles) covers every pattern.
  constexpr std::uint64_t kPatterns = testkit::kSanitized ? 1'010'000 : 10'100'000;
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report_mutex;
  std::vector<std::uint32_t> examples;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(12345u + t);
      for (std::uint64_t i = t; i < kPatterns; i += threads) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        if (!testkit::IsFinitePattern(bits)) continue;
        const Single value = SingleFromBits(bits);
        if (FormatSingle(value) != ReferenceFormat(value)) {
          ++mismatches;
          std::lock_guard<std::mutex> lock(report_mutex);
          if (examples.size() < 10) examples.push_back(bits);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::uint32_t bits : examples) {
    ADD_FAILURE() << std::hex << bits << ": " << FormatSingle(SingleFromBits(bits)) << " vs "
                  << ReferenceFormat(SingleFromBits(bits));
  }
  EXPECT_EQ(mismatches.load(), 0u);
}

// Every entry of the reference's table of powers of two, written out in
// full, is the C library's exact expansion of that power of two.
TEST(ExactReferenceTest, PowersOfTwoTableIsExact) {
  using testkit::exact_decimal::kLowestExponent;
  using testkit::exact_decimal::kPowersOfTwo;
  for (int q = kLowestExponent; q <= testkit::exact_decimal::kHighestExponent; ++q) {
    const auto& entry = kPowersOfTwo[static_cast<std::size_t>(q - kLowestExponent)];
    std::string table = std::to_string(entry.digits.limbs[entry.digits.size - 1]);
    for (int i = entry.digits.size - 2; i >= 0; --i) {
      char limb[16];
      std::snprintf(limb, sizeof limb, "%09u", entry.digits.limbs[i]);
      table += limb;
    }
    const int table_exponent = static_cast<int>(table.size()) - 1 - entry.decimal_places;
    table.erase(table.find_last_not_of('0') + 1);

    char text[300];
    std::snprintf(text, sizeof text, "%.200e", std::ldexp(1.0, q));
    std::string library = text[0] + std::string(text + 2, std::strchr(text, 'e'));
    library.erase(library.find_last_not_of('0') + 1);
    EXPECT_EQ(table, library) << "2^" << q;
    EXPECT_EQ(table_exponent, std::atoi(std::strchr(text, 'e') + 1)) << "2^" << q;
  }
}

// The leading digits and exponent of ExactLeadingDigits agree with those of
// the C library on |value| for each pattern; positive patterns only.
void ExpectDigitsAgreeWithCLibrary(const std::vector<std::uint32_t>& patterns) {
  int failures = 0;
  for (std::uint32_t bits : patterns) {
    const Single value = SingleFromBits(bits);
    if (!testkit::IsFinitePattern(bits) || value == 0) continue;
    char exact[8], library[8];
    int exact_exponent = 0, library_exponent = 0;
    testkit::ExactLeadingDigits(value, exact, exact_exponent);
    testkit::CLibraryLeadingDigits(value, library, library_exponent);
    if (std::memcmp(exact, library, 8) != 0 || exact_exponent != library_exponent) {
      ADD_FAILURE() << std::hex << bits << std::dec << ": " << std::string(exact, 8) << "e"
                    << exact_exponent << " vs " << std::string(library, 8) << "e"
                    << library_exponent;
      if (++failures == 10) return;
    }
  }
}

// The pattern of value and those up to `spread` steps either side.
void AddNeighbours(std::vector<std::uint32_t>& patterns, Single value, int spread) {
  const auto bits = std::bit_cast<std::uint32_t>(std::fabs(value));
  for (int step = -spread; step <= spread; ++step) {
    patterns.push_back(bits + static_cast<std::uint32_t>(step));
  }
}

TEST(ExactReferenceTest, DigitsAgreeWithCLibraryAtEdges) {
  std::vector<std::uint32_t> patterns;
  // Both ends of every binade, subnormals included.
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    for (std::uint32_t fraction : {0u, 1u, 2u, 3u, 0x400000u, 0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu}) {
      patterns.push_back(biased << 23 | fraction);
    }
  }
  for (int k = -45; k <= 38; ++k) {
    // Around every power of ten, and around the halfway points where seven
    // nines round up into the next decade.
    AddNeighbours(patterns, static_cast<Single>(std::pow(10.0, k)), 4);
    AddNeighbours(patterns, static_cast<Single>(9.9999995 * std::pow(10.0, k)), 4);
    AddNeighbours(patterns, static_cast<Single>(9.9999985 * std::pow(10.0, k)), 4);
  }
  // The sampled exact ties and their neighbours: just below a tie the
  // expansion reads ...4999..., just above ...5000...
  for (const ExactTie& tie : SampledExactTies()) AddNeighbours(patterns, tie.value, 1);
  ExpectDigitsAgreeWithCLibrary(patterns);
}

TEST(ExactReferenceTest, DigitsAgreeWithCLibraryOnRandomPatterns) {
  std::mt19937 random(2024u);
  std::vector<std::uint32_t> patterns(300'000);
  for (std::uint32_t& bits : patterns) bits = static_cast<std::uint32_t>(random()) & 0x7FFFFFFFu;
  ExpectDigitsAgreeWithCLibrary(patterns);
}

}  // namespace
}  // namespace veldanor
