// Memory that runs out, at every moment of a run and in every way the run
// meets the terminal: each allocation of a typical run made to fail in turn,
// the heap held to every size from nothing to what the run needs, and an
// address-space limit walked across the edge below which the program cannot
// even be loaded. Every run ends either as it would have anyway or with
// "Out of memory", status 1 and the terminal put back; none aborts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/put_back_check.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"

namespace veldanor::testkit {
namespace {

// The ways a run meets the terminal.
struct Way {
  const char* name;
  std::vector<std::string> env;
  bool keys_from_file = false;
  bool output_to_file = false;
};

const Way kWays[] = {
    {"keys from the terminal", {}},
    {"keys from a file", {}, true},
    {"the dumb family", {"TERM=dumb"}},
    {"standard output to a file", {}, false, true},
};

// How one run ended.
struct Ending {
  int status = -1;
  std::string shown;   // the terminal's screen, then what went to the file
  std::string errors;  // standard error
  std::string left;    // what it left changed on the terminal ("" when nothing)
};

class MemoryEndToEnd : public VtermTest {
 protected:
  // The program as built with the C library shared, so that the allocation
  // library can stand in front of it (the program given to the suite, if
  // one is).
  static std::string PreloadablePath() {
    const char* other = std::getenv("VELDANOR_PROGRAM");
    return other != nullptr && *other != '\0' ? other : VELDANOR_PRELOADABLE_BINARY;
  }

  void SetUp() override {
    if (kSanitized || RunsUnderEmulator()) {
      GTEST_SKIP() << "the sanitizers and an emulator have allocators and address spaces of "
                      "their own";
    }
    keys_path_ = WriteFile("keys", kTypicalRunKeys);
    output_path_ = TempPath("output");
    report_path_ = TempPath("allocations");
  }

  // One typical run the given way, with `more` in its environment; the keys
  // typed once the program reads the terminal raw (or at once, should it end
  // first).
  Ending Run(const Way& way, std::vector<std::string> more, int rows = 25, int cols = 80) {
    ProgramOptions options;
    options.path = PreloadablePath();
    options.env = way.env;
    options.env.insert(options.env.end(), more.begin(), more.end());
    options.rows = rows;
    options.cols = cols;
    if (way.keys_from_file) options.stdin_path = keys_path_;
    if (way.output_to_file) options.stdout_path = output_path_;
    PtySession& s = Start(options);
    if (!way.keys_from_file) {
      s.WaitForRawMode();
      if (!s.exited()) s.SendKeys(kTypicalRunKeys);
    }
    Ending ending;
    EXPECT_TRUE(s.WaitForExit(std::chrono::seconds(20)));
    ending.status = s.exited() && s.term_signal() == 0 ? s.exit_code() : 128 + s.term_signal();
    ending.shown = Screen();
    if (way.output_to_file) ending.shown += "\n" + ReadFile(output_path_);
    ending.errors = s.stderr_text();
    ending.left = PutBackProblems(s);
    return ending;
  }

  // The run with the allocation library in front of the C library's.
  Ending RunWithAllocations(const Way& way, const std::string& setting, int rows = 25,
                            int cols = 80) {
    return Run(way,
               {std::string("LD_PRELOAD=") + VELDANOR_FAILING_ALLOCATION,
                "VELDANOR_TEST_ALLOCATIONS_FILE=" + report_path_, setting},
               rows, cols);
  }

  // What the allocation library counted in the last run: the allocations
  // and the most bytes in use at once.
  std::pair<long, long> Counted() {
    std::ifstream in(report_path_);
    long allocations = 0, most = 0;
    in >> allocations >> most;
    return {allocations, most};
  }

  // A run that memory did not stop shows what the run shows without the
  // limit; one that it stopped says so and leaves the terminal as it was.
  static void ExpectEndedWell(const Ending& ending, const Ending& whole) {
    EXPECT_EQ(ending.errors, "");
    if (ending.status == 0) {
      EXPECT_EQ(ending.shown, whole.shown);
    } else {
      EXPECT_EQ(ending.status, 1);
      EXPECT_NE(ending.shown.find("Out of memory"), std::string::npos) << ending.shown;
    }
    EXPECT_EQ(ending.left, "");
  }

  std::string keys_path_, output_path_, report_path_;
};

// Each allocation of the run fails in turn, the others succeed: wherever it
// is (the start-up layers, the locale, the first drawing, the key source, an
// update, the put-back at the end), the run ends well.
TEST_F(MemoryEndToEnd, EachAllocationThatFailsEndsTheRunWell) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const Ending whole = RunWithAllocations(way, "VELDANOR_TEST_FAIL_ALLOCATION=0");
    ASSERT_EQ(whole.status, 0) << whole.shown;
    const long allocations = Counted().first;
    ASSERT_GT(allocations, 0);
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      ExpectEndedWell(RunWithAllocations(way, "VELDANOR_TEST_FAIL_ALLOCATION=" + std::to_string(n)),
                      whole);
    }
  }
}

// The heap held to each size from nothing to what the run takes at most,
// on a terminal large enough that the drawing needs far more than the
// start-up: memory runs out once and for good, at every point of the run.
TEST_F(MemoryEndToEnd, HeapOfEverySizeEndsTheRunWell) {
  constexpr int kRows = 200, kCols = 300;
  constexpr long kSteps = 48;
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const Ending whole = RunWithAllocations(way, "VELDANOR_TEST_HEAP_LIMIT=-1", kRows, kCols);
    ASSERT_EQ(whole.status, 0) << whole.shown;
    const long most = Counted().second;
    bool stopped = false;
    for (long limit = 0; limit <= most; limit += most / kSteps) {
      SCOPED_TRACE("heap of " + std::to_string(limit) + " bytes");
      const Ending ending = RunWithAllocations(
          way, "VELDANOR_TEST_HEAP_LIMIT=" + std::to_string(limit), kRows, kCols);
      ExpectEndedWell(ending, whole);
      stopped = stopped || ending.status == 1;
    }
    EXPECT_TRUE(stopped);
  }
}

// The lowest address-space limit (in KB) at which the program can be loaded
// at all: below it the dynamic loader gives up (status 127) before the
// program runs, or, for a program linked static, the kernel cannot map it
// and kills the process that asked (SIGSEGV, nothing written).
int LowestLoadableLimit(const std::function<bool(int)>& loads_at) {
  int low = 256, high = 64 * 1024;  // not loadable, loadable
  while (high - low > 4) {
    const int middle = (low + high) / 2;
    (loads_at(middle) ? high : low) = middle;
  }
  return high;
}

// An address-space limit (`ulimit -v`) walked in small steps from the edge
// at which the program is first loaded up to where the run has room: the
// start-up's first allocations meet the limit (with the keys from a file
// and from the terminal), and so does everything after them.
TEST_F(MemoryEndToEnd, AddressSpaceLimitAcrossTheEdgeOfLoading) {
  constexpr int kStepKb = 8;
  constexpr int kWalkKb = 512;
  const auto limited = [&](const Way& way, int kb) {
    ProgramOptions options = Shell("ulimit -v " + std::to_string(kb) + "; exec \"$@\"");
    if (way.keys_from_file) options.stdin_path = keys_path_;
    return options;
  };
  const int edge = LowestLoadableLimit([&](int kb) {
    Start(limited(kWays[1], kb));
    EXPECT_TRUE(session().WaitForExit(std::chrono::seconds(20)));
    const bool unmapped = session().term_signal() == SIGSEGV && session().output().empty() &&
                          session().stderr_text().empty();
    return session().exit_code() != 127 && !unmapped;
  });
  for (const Way& way : {kWays[0], kWays[1]}) {
    SCOPED_TRACE(way.name);
    const Ending whole = Run(way, {});
    ASSERT_EQ(whole.status, 0);
    bool completed = false;
    for (int kb = edge; kb <= edge + kWalkKb; kb += kStepKb) {
      SCOPED_TRACE(std::to_string(kb) + " KB");
      PtySession& s = Start(limited(way, kb));
      if (!way.keys_from_file) {
        s.WaitForRawMode();
        if (!s.exited()) s.SendKeys(kTypicalRunKeys);
      }
      ASSERT_TRUE(s.WaitForExit(std::chrono::seconds(20)));
      if (s.exit_code() == 127) continue;  // the loader again, just above the edge
      Ending ending;
      ending.status = s.term_signal() == 0 ? s.exit_code() : 128 + s.term_signal();
      ending.shown = Screen();
      ending.errors = s.stderr_text();
      ending.left = PutBackProblems(s);
      ExpectEndedWell(ending, whole);
      completed = completed || ending.status == 0;
    }
    EXPECT_TRUE(completed);
  }
}

}  // namespace
}  // namespace veldanor::testkit
