// The bench's main: runs the benchmarks with the usual console table, then
// prints the ratio of each benchmark to the peer it named (bench/peers.h).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "peers.h"

namespace veldanor::bench {
namespace {

// The registered pairs, in a function-local static so that the list is constructed at the first
// call. ComparedWith runs from namespace-scope constants in other source files, whose
// initialization order against this one is unspecified.
std::vector<std::pair<std::string, std::string>>& Pairs() {
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}

// What a ratio needs of one run: CPU seconds per iteration, and the rates.
struct Measured {
  double seconds_per_iteration = 0;
  double bytes_per_second = 0;
  double items_per_second = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Counters in columns; colours only on a terminal.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) == 1 ? OO_ColorTabular : OO_Tabular) {}

  // The machine's description as the library gives it, except its warning
  // that the library itself was built without NDEBUG (as Debian's package
  // is): it concerns the library's bookkeeping between timed loops, while
  // the loops and the code they time are this build's, optimised. A note
  // says so in its place.
  bool ReportContext(const Context& context) override {
    std::ostream& out = GetErrorStream();
    std::ostringstream told;
    SetErrorStream(&told);
    const bool go_on = ConsoleReporter::ReportContext(context);
    SetErrorStream(&out);
    std::istringstream lines(told.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Library was built as DEBUG") != std::string::npos) {
        out << "Note: Google Benchmark's library was built with its assertions on; the timed\n"
               "loops and the code they run are this optimised build's, so the figures stand.\n";
      } else {
        out << line << '\n';
      }
    }
    return go_on;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as mean and median are skipped, and so are failed runs; the iteration test
      // also guards the division below. Repetitions share a name, so the last one's figures stay.
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      Measured& m = measured_[run.benchmark_name()];
      // The accumulated time is a total in seconds, whatever unit the table shows: 2 s over 1000
      // iterations gives 0.002.
      m.seconds_per_iteration = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      // A counter the benchmark did not set reads as 0, which PrintRatios takes as no rate.
      const auto rate = [&](const char* name) {
        const auto found = run.counters.find(name);
        return found == run.counters.end() ? 0.0 : found->second.value;
      };
      m.bytes_per_second = rate("bytes_per_second");
      m.items_per_second = rate("items_per_second");
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    bool heading = false;
    for (const auto& [name, peer] : Pairs()) {
      const auto a = measured_.find(name);
      const auto b = measured_.find(peer);
      if (a == measured_.end() || b == measured_.end()) continue;  // filtered out
      const Measured& x = a->second;
      const Measured& y = b->second;
      double ratio = 0;
      const char* basis = "per iteration";
      if (x.bytes_per_second > 0 && y.bytes_per_second > 0) {
        ratio = y.bytes_per_second / x.bytes_per_second;
        basis = "per byte";
      } else if (x.items_per_second > 0 && y.items_per_second > 0) {
        ratio = y.items_per_second / x.items_per_second;
        basis = "per item";
      } else if (y.seconds_per_iteration > 0) {
        ratio = x.seconds_per_iteration / y.seconds_per_iteration;
      }
      if (!heading) {
        std::printf(
            "\nRatios to the named peer: the CPU time of the benchmark on the left divided by\n"
            "that of its peer on the right, per byte or item where both count them. Below 1\n"
            "is faster than the peer, 2x takes twice as long (docs/HACKING.md, \"Benchmarks\").\n");
        heading = true;
      }
      std::printf("  %-34s / %-34s %10.3gx %s\n", name.c_str(), peer.c_str(), ratio, basis);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, Measured> measured_;
};

}  // namespace

// The constant true lets an && chain of calls go on to register every pair.
bool ComparedWith(std::string name, std::string peer) {
  Pairs().emplace_back(std::move(name), std::move(peer));
  return true;
}

}  // namespace veldanor::bench

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argv, so whatever is left counts as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  veldanor::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatios();
  return 0;
}
