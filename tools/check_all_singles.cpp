// Checks FormatSingle on every finite binary32 pattern (both signs, all
// 2^32 patterns but the infinities and NaNs) against the exact reference of
// the tests, on every core this process may run on. Run with
// `make check-all-singles`; takes a few minutes on two cores.
//
//   check_all_singles [--threads N] [--reference]
//
// --reference checks the reference itself instead: its leading digits
// against the C library's decimal expansion on every finite magnitude (much
// slower, for a change to the reference).
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/format_reference.h"
#include "console/number_text.h"

namespace {

using veldanor::Single;
using veldanor::testkit::SingleFromBits;

// The processors this process may run on (what nproc prints), which under
// taskset or a restricted container can be fewer than the machine has.
unsigned UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

bool FormatMatchesReference(std::uint32_t bits, std::string& description) {
  const Single value = SingleFromBits(bits);
  const std::string text = veldanor::FormatSingle(value);
  const std::string expected = veldanor::testkit::ReferenceFormat(value);
  if (text == expected) return true;
  description = "\"" + text + "\" expected \"" + expected + "\"";
  return false;
}

bool ReferenceDigitsMatchCLibrary(std::uint32_t bits, std::string& description) {
  const Single value = SingleFromBits(bits);
  if (value == 0) return true;
  char exact[8], library[8];
  int exact_exponent, library_exponent;
  veldanor::testkit::ExactLeadingDigits(value, exact, exact_exponent);
  veldanor::testkit::CLibraryLeadingDigits(value, library, library_exponent);
  if (std::memcmp(exact, library, 8) == 0 && exact_exponent == library_exponent) return true;
  description = std::string(exact, 8) + "e" + std::to_string(exact_exponent) + " expected " +
                std::string(library, 8) + "e" + std::to_string(library_exponent);
  return false;
}

// Runs check (true on agreement, else a description of the mismatch) on
// every finite pattern below `patterns`, in chunks shared by the threads.
// Returns the number of mismatches; prints the first few.
template <typename CheckFunction>
std::uint64_t CheckPatterns(CheckFunction check, std::uint64_t patterns, unsigned threads,
                            const char* what) {
  const auto start = std::chrono::steady_clock::now();
  constexpr std::uint64_t kChunk = 1u << 20;  // patterns per work item
  std::atomic<std::uint64_t> next_chunk{0}, checked{0}, mismatches{0};
  std::mutex print_mutex;

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::uint64_t local_checked = 0, local_mismatches = 0;
      std::string description;
      for (;;) {
        const std::uint64_t first = next_chunk.fetch_add(kChunk);
        if (first >= patterns) break;
        for (std::uint64_t pattern = first; pattern < first + kChunk; ++pattern) {
          const auto bits = static_cast<std::uint32_t>(pattern);
          if (!veldanor::testkit::IsFinitePattern(bits)) continue;
          ++local_checked;
          if (check(bits, description)) continue;
          if (++local_mismatches <= 5) {
            std::lock_guard<std::mutex> lock(print_mutex);
            std::printf("mismatch %08X: %s\n", bits, description.c_str());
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
  std::printf("%s: checked %llu finite binary32 patterns on %u threads: %llu mismatches, %.1f s\n",
              what, static_cast<unsigned long long>(checked.load()), threads,
              static_cast<unsigned long long>(mismatches.load()), seconds);
  return mismatches.load();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = UsableProcessors();
  bool reference = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--reference") == 0) {
      reference = true;
    } else {
      std::fprintf(stderr, "usage: %s [--threads N] [--reference]\n", argv[0]);
      return 2;
    }
  }
  // The reference digits are those of the magnitude: the positive patterns suffice.
  const std::uint64_t mismatches =
      reference ? CheckPatterns(ReferenceDigitsMatchCLibrary, std::uint64_t{1} << 31, threads,
                                "reference digits against the C library")
                : CheckPatterns(FormatMatchesReference, std::uint64_t{1} << 32, threads,
                                "FormatSingle against the reference");
  return mismatches == 0 ? 0 : 1;
}
