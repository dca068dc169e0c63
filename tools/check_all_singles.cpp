// Checks FormatSingle on every finite binary32 pattern (both signs, all
// 2^32 patterns but the infinities and NaNs) against the exact reference of
// the tests, on every core this process may run on. Run with
// `make check-all-singles`; takes about two minutes on two cores.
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

// A mismatch seen by a worker: counted, and the first few printed.
class Mismatches {
 public:
  void Report(std::uint32_t bits, const std::string& description) {
    if (++count_ > 5) return;
    std::lock_guard<std::mutex> lock(print_mutex_);
    std::printf("mismatch %08X: %s\n", bits, description.c_str());
  }
  std::uint64_t count() const { return count_.load(); }

 private:
  std::atomic<std::uint64_t> count_{0};
  std::mutex print_mutex_;
};

// "text" expected "reference"
std::string Described(const std::string& text, const std::string& expected) {
  std::string description = "\"";
  description += text;
  description += "\" expected \"";
  description += expected;
  description += '"';
  return description;
}

// FormatSingle on both signs of the magnitudes first .. first + count - 1
// (positive patterns, all of one binade), against the reference. Within a
// binade the magnitudes are m · 2^q for consecutive m and one q, so the
// reference's exact decimal value steps by 2^q: an addition each, where a
// multiplication per value would cost more than FormatSingle itself. The
// walk ends on the product it must have reached. Returns the values checked.
std::uint64_t CheckFormatOfBinade(std::uint32_t first, std::uint32_t count,
                                  Mismatches& mismatches) {
  namespace exact = veldanor::testkit::exact_decimal;
  const std::uint32_t biased = first >> 23;
  if (biased == 0xFF) return 0;  // the infinities and NaNs
  const std::uint32_t m_first = (biased == 0 ? 0 : 0x800000u) + (first & 0x7FFFFFu);
  const int q = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  const exact::PowerOfTwo& step = exact::kPowersOfTwo[static_cast<std::size_t>(q) + 149];
  exact::DecimalInteger n;  // m · 2^q · 10^decimal_places; zero for m = 0
  if (m_first != 0) n = exact::Times(step.digits, m_first);
  std::string description;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t bits = first + i;
    std::string expected = " 0";
    if (n.size > 0) {
      char digits[8];
      int exponent;
      veldanor::testkit::LeadingDigits(n, step.decimal_places, digits, exponent);
      expected = veldanor::testkit::ReferenceText(false, digits, exponent);
    }
    const std::string text = veldanor::FormatSingle(SingleFromBits(bits));
    if (text != expected) mismatches.Report(bits, Described(text, expected));
    const std::string negated_expected = veldanor::testkit::NegatedReferenceText(expected);
    const std::string negated = veldanor::FormatSingle(SingleFromBits(bits | 0x80000000u));
    if (negated != negated_expected) {
      mismatches.Report(bits | 0x80000000u, Described(negated, negated_expected));
    }
    exact::Add(n, step.digits);
  }
  const exact::DecimalInteger reached = exact::Times(step.digits, m_first + count);
  if (n.size != reached.size || n.limbs != reached.limbs) {
    mismatches.Report(first, "the reference's walk through the binade went astray");
  }
  return std::uint64_t{count} * 2;
}

// The reference's digits of the magnitudes first .. first + count - 1
// against the C library's.
std::uint64_t CheckReferenceDigits(std::uint32_t first, std::uint32_t count,
                                   Mismatches& mismatches) {
  std::uint64_t checked = 0;
  for (std::uint32_t bits = first; bits < first + count; ++bits) {
    if (!veldanor::testkit::IsFinitePattern(bits)) continue;
    ++checked;
    const Single value = SingleFromBits(bits);
    if (value == 0) continue;
    char exact[8], library[8];
    int exact_exponent, library_exponent;
    veldanor::testkit::ExactLeadingDigits(value, exact, exact_exponent);
    veldanor::testkit::CLibraryLeadingDigits(value, library, library_exponent);
    if (std::memcmp(exact, library, 8) == 0 && exact_exponent == library_exponent) continue;
    mismatches.Report(bits, std::string(exact, 8) + "e" + std::to_string(exact_exponent) +
                                " expected " + std::string(library, 8) + "e" +
                                std::to_string(library_exponent));
  }
  return checked;
}

// Runs check on every positive pattern (the magnitudes), in chunks of 2^20
// shared by the threads; a chunk lies within one binade. Returns the number
// of mismatches.
template <typename CheckChunk>
std::uint64_t CheckMagnitudes(CheckChunk check, unsigned threads, const char* what) {
  const auto start = std::chrono::steady_clock::now();
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 31;
  constexpr std::uint32_t kChunk = 1u << 20;
  std::atomic<std::uint64_t> next_chunk{0}, checked{0};
  Mismatches mismatches;

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::uint64_t local_checked = 0;
      for (;;) {
        const std::uint64_t first = next_chunk.fetch_add(kChunk);
        if (first >= kPatterns) break;
        local_checked += check(static_cast<std::uint32_t>(first), kChunk, mismatches);
      }
      checked += local_checked;
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: checked %llu finite binary32 patterns on %u threads: %llu mismatches, %.1f s\n",
              what, static_cast<unsigned long long>(checked.load()), threads,
              static_cast<unsigned long long>(mismatches.count()), seconds);
  return mismatches.count();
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
  // The reference digits are those of the magnitude; each FormatSingle
  // check covers the negative pattern too.
  const std::uint64_t mismatches =
      reference
          ? CheckMagnitudes(CheckReferenceDigits, threads, "reference digits against the C library")
          : CheckMagnitudes(CheckFormatOfBinade, threads, "FormatSingle against the reference");
  return mismatches == 0 ? 0 : 1;
}
