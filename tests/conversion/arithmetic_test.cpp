// The time-to-arc arithmetic: the worked conversions, the overflow bound of
// the scaling, and the fast CarrySixties against the plain step-by-step loop
// on random values, binade edges and the long runs above 2^24.
#include "conversion/arithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "errors/raised_error.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

Single FromBits(std::uint32_t bits) {
  return std::bit_cast<Single>(bits);
}
std::uint32_t Bits(Single value) {
  return std::bit_cast<std::uint32_t>(value);
}

// ----------------------------------------------------------------------------
// The reference: the carry loops one step at a time. Where a step no longer
// changes the value (the loop would never end), the value stays and the
// larger unit runs on to where adding 1 no longer changes it.
void CarryOneUnit(Single& smaller, Single& larger) {
  while (smaller >= 60.0f) {
    const Single next = smaller + -60.0f;
    if (next == smaller) {
      for (Single up = larger + 1.0f; up != larger; up = larger + 1.0f) larger = up;
      return;
    }
    smaller = next;
    larger = larger + 1.0f;
  }
}

void StepByStepCarry(ConversionVariables& variables) {
  CarryOneUnit(variables.arc_seconds, variables.arc_minutes);
  CarryOneUnit(variables.arc_minutes, variables.degrees);
}

struct Triple {
  Single degrees, arc_minutes, arc_seconds;
};

// Runs the fast and the reference carry on every case, spread over threads,
// and reports each disagreement with its input bits.
void ExpectCarriesMatchReference(const std::vector<Triple>& cases) {
  std::mutex mutex;
  std::vector<std::string> failures;
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < cases.size(); i += threads) {
        ConversionVariables fast, slow;
        fast.degrees = slow.degrees = cases[i].degrees;
        fast.arc_minutes = slow.arc_minutes = cases[i].arc_minutes;
        fast.arc_seconds = slow.arc_seconds = cases[i].arc_seconds;
        CarrySixties(fast);
        StepByStepCarry(slow);
        if (Bits(fast.degrees) != Bits(slow.degrees) ||
            Bits(fast.arc_minutes) != Bits(slow.arc_minutes) ||
            Bits(fast.arc_seconds) != Bits(slow.arc_seconds)) {
          char text[200];
          std::snprintf(text, sizeof text,
                        "in %08X %08X %08X: fast %.9g %.9g %.9g, steps %.9g %.9g %.9g",
                        Bits(cases[i].degrees), Bits(cases[i].arc_minutes),
                        Bits(cases[i].arc_seconds), fast.degrees, fast.arc_minutes,
                        fast.arc_seconds, slow.degrees, slow.arc_minutes, slow.arc_seconds);
          std::lock_guard<std::mutex> lock(mutex);
          failures.push_back(text);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_EQ(failures.size(), 0u);
}

// A random binary32 value with magnitude below 2^max_exponent: random
// exponent, random significand, random sign when negative_too.
Single RandomValue(std::mt19937& random, int max_exponent, bool negative_too) {
  std::uniform_int_distribution<int> exponent(-30, max_exponent - 1);
  const std::uint32_t significand = random() & 0x7FFFFFu;
  Single value = std::ldexp(1.0f + static_cast<Single>(significand) / 8388608.0f, exponent(random));
  if (negative_too && (random() & 1u)) value = -value;
  return value;
}

// ----------------------------------------------------------------------------
struct ConversionCase {
  const char* name;
  std::uint32_t hours, time_minutes, time_seconds;
  std::uint32_t degrees, arc_minutes, arc_seconds, shown;
};

// Whole conversions: inputs as the binary32 values typed, results after
// ScaleToArc and CarrySixties, and the cut seconds that are printed.
constexpr ConversionCase kConversions[] = {
    // 5 h 36 min 27.5 s -> 84, 6, 52.5.
    {"sixes_and_nines", 0x40A00000, 0x42100000, 0x41DC0000, 0x42A80000, 0x40C00000, 0x42520000,
     0x42520000},
    // 0 h 0 min 4 s: arc_seconds exactly 60 carries -> 0, 1, 0.
    {"exactly_sixty", 0x00000000, 0x00000000, 0x40800000, 0x00000000, 0x3F800000, 0x00000000,
     0x00000000},
    // 23 h 59 min 59.99 s -> 359, 59, 59.85003662109375; shown 59.849998474121094.
    {"end_of_day", 0x41B80000, 0x426C0000, 0x426FF5C3, 0x43B38000, 0x426C0000, 0x426F6670,
     0x426F6666},
    // 0.03 s: arc_seconds 0.44999998807907104, cut to 0.44 (not 0.45).
    {"unrounded_product", 0x00000000, 0x00000000, 0x3CF5C28F, 0x00000000, 0x00000000, 0x3EE66666,
     0x3EE147AE},
    // -5 h -36 min -27.5 s: nothing carries or borrows.
    {"negative", 0xC0A00000, 0xC2100000, 0xC1DC0000, 0xC2960000, 0xC4070000, 0xC3CE4000,
     0xC3CE4000},
    // 5 h -1 min 90 s: 22 carries, minutes -15 + 22 = 7.
    {"negative_minutes", 0x40A00000, 0xBF800000, 0x42B40000, 0x42960000, 0x40E00000, 0x41F00000,
     0x41F00000},
    // 1.5 h 4.1 min 27.3 s -> 23.5, 7.5, 49.5.
    {"fractions", 0x3FC00000, 0x40833333, 0x41DA6666, 0x41BC0000, 0x40F00000, 0x42460000,
     0x42460000},
    // 71582792 s: arc_seconds 2^30, 16847121 steps -> 279620, 16, 4.
    {"two_to_the_thirty", 0x00000000, 0x00000000, 0x4C888889, 0x48888880, 0x41800000, 0x40800000,
     0x40800000},
};

TEST(ArithmeticTest, WorkedConversions) {
  for (const ConversionCase& c : kConversions) {
    ConversionVariables variables;
    variables.hours = FromBits(c.hours);
    variables.time_minutes = FromBits(c.time_minutes);
    variables.time_seconds = FromBits(c.time_seconds);
    ScaleToArc(variables);
    ConversionVariables reference = variables;
    CarrySixties(variables);
    StepByStepCarry(reference);
    EXPECT_EQ(Bits(variables.degrees), c.degrees) << c.name;
    EXPECT_EQ(Bits(variables.arc_minutes), c.arc_minutes) << c.name;
    EXPECT_EQ(Bits(variables.arc_seconds), c.arc_seconds) << c.name;
    EXPECT_EQ(Bits(reference.degrees), c.degrees) << c.name;
    EXPECT_EQ(Bits(reference.arc_minutes), c.arc_minutes) << c.name;
    EXPECT_EQ(Bits(reference.arc_seconds), c.arc_seconds) << c.name;
    EXPECT_EQ(Bits(TruncateSeconds(variables.arc_seconds)), c.shown) << c.name;
  }
}

TEST(ArithmeticTest, ScaledSecondsOfEndOfDayRoundOnce) {
  ConversionVariables variables;
  variables.time_seconds = FromBits(0x426FF5C3);  // 59.9900016784668
  ScaleToArc(variables);
  EXPECT_EQ(Bits(variables.arc_seconds), 0x4460F667u);  // 899.85003662109375
}

TEST(ArithmeticTest, TruncateSecondsCutsTowardMinusInfinity) {
  struct Cut {
    std::uint32_t arc_seconds, shown;
  };
  constexpr Cut kCuts[] = {
      {0x4145851F, 0x414570A4},  // 12.345000267028809 -> 12.34000015258789
      {0xBDFBE76D, 0xBE051EB8},  // -0.12300000339746475 -> -0.13
      {0x4253FEFA, 0x4253F5C3},  // 52.999 -> 52.99: a cut, not a rounding
      {0x80000000, 0x80000000},  // -0 stays -0
      {0x00000001, 0x00000000},  // smallest subnormal cuts to 0
      {0x80000001, 0xBC23D70A},  // its negative to -0.01
      {0x7F7FFFFF, 0x7F7FFFFF},  // the largest value is a whole number
  };
  for (const Cut& cut : kCuts) {
    EXPECT_EQ(Bits(TruncateSeconds(FromBits(cut.arc_seconds))), cut.shown)
        << std::hex << cut.arc_seconds;
  }
  // Against a decimal reference on the hundredths: every n / 100 for small n
  // cuts to itself, and every value just below it cuts to the one before.
  for (int n = -20000; n <= 20000; ++n) {
    const Single exact = static_cast<Single>(n / 100.0);
    const double product = static_cast<double>(exact) * 100.0;
    const double expected_n = std::floor(product);
    EXPECT_EQ(Bits(TruncateSeconds(exact)), Bits(static_cast<Single>(expected_n / 100.0))) << n;
  }
}

TEST(ArithmeticTest, ScaleToArcOverflowsAtTheFirstProductBeyondRange) {
  struct Bound {
    std::uint32_t factor;
    bool overflows;
  };
  constexpr Bound kBounds[] = {
      {0x7D888888, false},                      // 1118481 × 2^104 gives exactly the largest Single
      {0xFD888888, false},                      // and its negative the most negative one
      {0x7D888889, true},                       // the next Single above it overflows
      {0x7D888890, true},                       // 1118482 × 2^104
      {0xFD888889, true},  {0x7E967699, true},  // 1E38
      {0x7F7FFFFF, true},
  };
  for (const Bound& bound : kBounds) {
    ConversionVariables variables;
    variables.hours = FromBits(bound.factor);
    if (bound.overflows) {
      EXPECT_EQ(testkit::RaisedError([&] { ScaleToArc(variables); }), kOverflow)
          << std::hex << bound.factor;
    } else {
      ScaleToArc(variables);
      EXPECT_EQ(Bits(variables.degrees), (bound.factor & 0x80000000u) | 0x7F7FFFFFu);
    }
  }
}

TEST(ArithmeticTest, OverflowStoresNeitherTheFailingNorTheLaterProducts) {
  ConversionVariables variables;
  variables.hours = 2.0f;
  variables.time_minutes = FromBits(0x7E967699);  // 1E38
  variables.time_seconds = 3.0f;
  variables.degrees = variables.arc_minutes = variables.arc_seconds = -1.0f;
  EXPECT_THROW(ScaleToArc(variables), RunTimeError);
  EXPECT_EQ(variables.degrees, 30.0f);
  EXPECT_EQ(variables.arc_minutes, -1.0f);
  EXPECT_EQ(variables.arc_seconds, -1.0f);
}

TEST(ArithmeticTest, CarrySixtiesOfTwoToTheThirtyKeepsItsMinutesAt16777216) {
  // The seconds loop alone: 16847121 steps, the minutes stop growing at 2^24.
  ConversionVariables variables;
  variables.arc_seconds = 1073741824.0f;
  Single seconds = variables.arc_seconds, minutes = 0;
  CarryOneUnit(seconds, minutes);
  EXPECT_EQ(seconds, 4.0f);
  EXPECT_EQ(minutes, 16777216.0f);
  CarrySixties(variables);
  EXPECT_EQ(variables.arc_seconds, 4.0f);
  EXPECT_EQ(variables.arc_minutes, 16.0f);
  EXPECT_EQ(variables.degrees, 279620.0f);
}

TEST(ArithmeticTest, EndlessLoopsSettleWhereTheStepsStopChangingAnything) {
  // 71582800 s: arc_seconds 1073741952 (the next value above 2^30) never
  // drops; the minutes run to 2^24 and then carry into the degrees.
  ConversionVariables variables;
  variables.time_seconds = FromBits(0x4C88888A);
  ScaleToArc(variables);
  EXPECT_EQ(variables.arc_seconds, 1073741952.0f);
  CarrySixties(variables);
  EXPECT_EQ(variables.arc_seconds, 1073741952.0f);
  EXPECT_EQ(variables.arc_minutes, 16.0f);
  EXPECT_EQ(variables.degrees, 279620.0f);
  // Minutes above 2^30 stay, and the degrees run to 2^24.
  ConversionVariables minutes;
  minutes.arc_minutes = 3.0e9f;
  minutes.degrees = -5.5f;
  CarrySixties(minutes);
  EXPECT_EQ(minutes.arc_minutes, 3.0e9f);
  EXPECT_EQ(minutes.degrees, 16777216.0f);
}

// ----------------------------------------------------------------------------
// Fast against step-by-step.

TEST(CarrySixtiesTest, MatchesStepLoopOnRandomSmallAndFractionalValues) {
  std::mt19937 random(2024);
  std::vector<Triple> cases;
  cases.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    cases.push_back({RandomValue(random, 24, true), RandomValue(random, 16, true),
                     RandomValue(random, 14, true)});
  }
  ExpectCarriesMatchReference(cases);
}

TEST(CarrySixtiesTest, MatchesStepLoopOnRandomLargeValues) {
  std::mt19937 random(77);
  std::vector<Triple> cases;
  for (int i = 0; i < 48; ++i) {
    cases.push_back({RandomValue(random, 31, true), RandomValue(random, 26, true),
                     RandomValue(random, 31, false)});
    cases.push_back({RandomValue(random, 26, true), RandomValue(random, 31, false),
                     RandomValue(random, 12, false)});
  }
  ExpectCarriesMatchReference(cases);
}

TEST(CarrySixtiesTest, MatchesStepLoopAtEveryBinadeEdge) {
  std::vector<Triple> cases;
  const Single others[] = {-0.0f, 0.3f, 16777215.0f, -16777218.0f};
  for (int k = 23; k <= 31; ++k) {
    const std::uint32_t edge = Bits(std::ldexp(1.0f, k));
    for (int j = -2; j <= 2; ++j) {
      const Single value = FromBits(edge + static_cast<std::uint32_t>(j));
      for (Single other : others) {
        cases.push_back({other, other, value});    // as seconds
        cases.push_back({other, value, 59.5f});    // as minutes
        cases.push_back({value, other, 4000.0f});  // as degrees receiving carries
      }
      cases.push_back({0.0f, -value, value});  // negative minutes receiving many carries
      cases.push_back({-value, value, -value});
    }
  }
  ExpectCarriesMatchReference(cases);
}

TEST(CarrySixtiesTest, MatchesStepLoopWhereAddingOneRounds) {
  // Minutes and degrees with fine fractional bits, negative ones crossing
  // zero, and negative ones beyond 2^24 that stall, each receiving a long run
  // of carries.
  std::mt19937 random(5);
  std::vector<Triple> cases;
  const Single seconds[] = {60.0f, 3600.0f, 1.0e6f, 33554432.0f, 1073741824.0f};
  for (Single s : seconds) {
    for (int i = 0; i < 12; ++i) {
      cases.push_back({RandomValue(random, 25, true), RandomValue(random, 26, true), s});
    }
    cases.push_back({1.0e-45f, -1.0e-45f, s});
    cases.push_back({-16777217.0f * 2, -0.1f, s});
    cases.push_back({0.0f, -16777220.0f, s});
  }
  ExpectCarriesMatchReference(cases);
}

}  // namespace
}  // namespace veldanor
