// Checks FormatSingle on every finite binary32 pattern (both signs, all
// 2^32 patterns but the infinities and NaNs) against the exact reference of
// the tests, on all cores. Run with `make check-all-singles`; takes minutes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "console/format_reference.h"
#include "console/number_text.h"

int main() {
  using veldanor::FormatSingle;
  using veldanor::testing::ReferenceFormat;
  using veldanor::testing::SingleFromBits;

  const auto start = std::chrono::steady_clock::now();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t kChunk = 1u << 20;  // patterns per work item
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  std::atomic<std::uint64_t> next_chunk{0}, checked{0}, mismatches{0};
  std::mutex print_mutex;

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::uint64_t local_checked = 0, local_mismatches = 0;
      for (;;) {
        const std::uint64_t first = next_chunk.fetch_add(kChunk);
        if (first >= kPatterns) break;
        for (std::uint64_t pattern = first; pattern < first + kChunk; ++pattern) {
          const auto bits = static_cast<std::uint32_t>(pattern);
          if (!veldanor::testing::IsFinitePattern(bits)) continue;
          ++local_checked;
          const veldanor::Single value = SingleFromBits(bits);
          const std::string text = FormatSingle(value);
          const std::string expected = ReferenceFormat(value);
          if (text != expected) {
            if (++local_mismatches <= 5) {
              std::lock_guard<std::mutex> lock(print_mutex);
              std::printf("mismatch %08X: \"%s\" expected \"%s\"\n", bits, text.c_str(),
                          expected.c_str());
            }
          }
        }
      }
      checked += local_checked;
      mismatches += local_mismatches;
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("checked %llu finite binary32 patterns on %u threads: %llu mismatches, %.1f s\n",
              static_cast<unsigned long long>(checked.load()), threads,
              static_cast<unsigned long long>(mismatches.load()), seconds);
  return mismatches.load() == 0 ? 0 : 1;
}
