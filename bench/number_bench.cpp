// Speed of the number core against the standard library: FormatSingle
// against std::to_chars, ParseNumericField + ConvertToSingle against strtod,
// and the fast CarrySixties against the step-by-step loop at 2^30.
#include <benchmark/benchmark.h>

#include <bit>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/number_parse.h"
#include "console/number_text.h"
#include "conversion/arithmetic.h"
#include "peers.h"

namespace veldanor {
namespace {

// Values of every magnitude, as the dialogue and the random tests see them.
std::vector<Single> SampleValues() {
  // The fixed seed gives each call the same 4096 values, so both formatting benchmarks work on
  // identical input.
  std::mt19937 random(1);
  std::vector<Single> values;
  for (int i = 0; i < 4096; ++i) {
    std::uint32_t bits;
    // An exponent field of all ones means infinity or NaN, so such bits are drawn again.
    // Subnormals and both signs stay in.
    do {
      bits = static_cast<std::uint32_t>(random());
    } while ((bits & 0x7F800000u) == 0x7F800000u);
    values.push_back(std::bit_cast<Single>(bits));
  }
  return values;
}

void BM_FormatSingle(benchmark::State& state) {
  const std::vector<Single> values = SampleValues();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division. It relies on the sample size being a power of
    // two, 4096.
    std::string text = FormatSingle(values[i++ & 4095]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatSingle);

void BM_ToCharsGeneral7(benchmark::State& state) {
  const std::vector<Single> values = SampleValues();
  std::size_t i = 0;
  char buffer[32];
  for (auto _ : state) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095],
                                std::chars_format::general, 7);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ToCharsGeneral7);

// Typed fields of the kinds the dialogue reads.
const char* const kFields[] = {
    "12",   "-7.5",   "12.345", "59.99",        "3.14159", "0.1", "123456789", "1E-40",
    "27.5", "1.5e+3", "0.0003", "3.4028235E38", "86399",   "4.1", "71582792",  "1 234"};
// Both parsing benchmarks cycle through these 16 fields by this count, so their per-iteration
// times average the same mix.
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

void BM_ParseNumericFieldToSingle(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const auto* line = reinterpret_cast<const std::uint8_t*>(kFields[i++ % kFieldCount]);
    const NumericField field = ParseNumericField(line, 0, DecimalArithmetic::kHardware);
    benchmark::DoNotOptimize(ConvertToSingle(field.value));
  }
}
BENCHMARK(BM_ParseNumericFieldToSingle);

void BM_Strtod(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(kFields[i++ % kFieldCount], nullptr));
  }
}
BENCHMARK(BM_Strtod);

void BM_CarrySixtiesAtTwoToTheThirty(benchmark::State& state) {
  for (auto _ : state) {
    ConversionVariables variables;
    variables.arc_seconds = 1073741824.0f;
    // Makes the compiler treat the start value as unknown, so the call cannot be worked out at
    // compile time.
    benchmark::DoNotOptimize(variables);
    CarrySixties(variables);
    benchmark::DoNotOptimize(variables);
  }
}
BENCHMARK(BM_CarrySixtiesAtTwoToTheThirty);

// The plain loops, one step per sixty (16847121 + 279620 steps here).
void BM_StepLoopAtTwoToTheThirty(benchmark::State& state) {
  for (auto _ : state) {
    // The volatile read hides the constant, so the loops really run.
    volatile Single start = 1073741824.0f;
    Single seconds = start, minutes = 0, degrees = 0;
    // Each difference is rounded to Single. At 2^30 the neighbours below lie 64 apart, so
    // 1073741824 - 60 becomes 1073741760. Steps of 64 explain why 16847121 suffice where exact
    // ones would need 17895697.
    while (seconds >= 60.0f) {
      seconds = seconds + -60.0f;
      minutes = minutes + 1.0f;
    }
    // Minutes stop growing at 2^24 = 16777216, where adding 1 is a tie that rounds back to even.
    // This loop therefore takes 279620 steps and leaves 16 minutes.
    while (minutes >= 60.0f) {
      minutes = minutes + -60.0f;
      degrees = degrees + 1.0f;
    }
    benchmark::DoNotOptimize(seconds);
    benchmark::DoNotOptimize(minutes);
    benchmark::DoNotOptimize(degrees);
  }
}
// The unit affects only the printed table; ratios are computed from CPU seconds.
BENCHMARK(BM_StepLoopAtTwoToTheThirty)->Unit(benchmark::kMillisecond);

// The names must match the registered benchmark names exactly, or PrintRatios skips the pair. No
// benchmark here sets bytes or items, so these ratios are per iteration.
[[maybe_unused]] const bool kNumberPeers =
    bench::ComparedWith("BM_FormatSingle", "BM_ToCharsGeneral7") &&
    bench::ComparedWith("BM_ParseNumericFieldToSingle", "BM_Strtod") &&
    bench::ComparedWith("BM_CarrySixtiesAtTwoToTheThirty", "BM_StepLoopAtTwoToTheThirty");

}  // namespace
}  // namespace veldanor
