// Measures how long the end of a run waits for the terminal's answers, on
// the emulated terminal (the pseudo-terminal + libvterm harness), for a
// terminal that answers nothing, one that answers at once, and links of
// 300 ms and 1 s round trip: the time from the final Enter to the program's
// exit, median of several runs, for
//
//   - the dialogue pasted at the first prompt (the run ends before the
//     answers of a slow link are in);
//   - the dialogue typed ahead before the program starts (it asks at its
//     end, with nothing waiting);
//   - the final Enter two seconds after the first prompt (every answer in,
//     or given up on, long before).
//
// And whether any answer was left for the next program. A measurement, not
// a test; VELDANOR_PROGRAM names another build to measure. Build on request:
//   cmake --build build --target measure_answer_waits
//   ./build/tests/measure_answer_waits
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/answer_link.h"
#include "harness/vterm_harness.h"

namespace {

using veldanor::testkit::AnswerLink;
using veldanor::testkit::AnswerTiming;
using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Typing { kPastedAtThePrompt, kTypedAhead, kSlowly };

struct Result {
  double end_ms = 0;  // final Enter to exit
  bool leaked = false;
};

// The program of this build, or VELDANOR_PROGRAM (another build, to compare).
std::string Program() {
  const char* other = std::getenv("VELDANOR_PROGRAM");
  return other != nullptr && *other != '\0' ? other : VELDANOR_BINARY;
}

Result OneRun(const AnswerTiming& timing, Typing typing) {
  ProgramOptions options;
  options.path = Program();
  if (typing == Typing::kTypedAhead) {
    // The keys wait in the line discipline before the program starts.
    options.path = "/bin/sh";
    options.host_program = true;
    options.args = {"-c", "read go; exec \"$@\"", "sh", Program()};
  }
  PtySession session(options);
  AnswerLink link(session, timing);
  Clock::time_point last_key;
  if (typing == Typing::kTypedAhead) {
    last_key = Clock::now();
    session.SendKeys("go\r5\r36\r27.5\r\r");
  } else {
    session.WaitForRawMode();
    session.WaitUntil([&] { return session.terminal().Contains("Ore .........."); });
    if (typing == Typing::kSlowly) {
      session.SendKeys("5\r36\r27.5\r");
      session.WaitUntil([&] { return session.terminal().Contains("press ENTER"); });
      session.WaitUntil([] { return false; }, milliseconds(2000));
      last_key = Clock::now();
      session.SendKeys("\r");
    } else {
      last_key = Clock::now();
      session.SendKeys("5\r36\r27.5\r\r");
    }
  }
  session.WaitForExit(milliseconds(20000));
  Result result;
  result.end_ms = std::chrono::duration<double, std::milli>(Clock::now() - last_key).count();
  // Whatever the link still carries now reaches nobody but the next program.
  result.leaked = session.SendsPending();
  return result;
}

}  // namespace

int main() {
  const struct {
    const char* name = nullptr;
    AnswerTiming timing;
  } links[] = {
      {"answers nothing", {.silent = true}},
      {"answers at once", {}},
      {"300 ms round trip", {.round_trip = milliseconds(300)}},
      {"1 s round trip", {.round_trip = milliseconds(1000)}},
  };
  const struct {
    const char* name;
    Typing typing;
  } typings[] = {
      {"pasted at the first prompt", Typing::kPastedAtThePrompt},
      {"typed ahead", Typing::kTypedAhead},
      {"final Enter after 2 s", Typing::kSlowly},
  };
  constexpr int kRuns = 5;
  std::printf("End of run: final Enter to exit, median of %d runs (ms)\n", kRuns);
  for (const auto& typing : typings) {
    std::printf("\n%s\n", typing.name);
    for (const auto& link : links) {
      std::vector<double> times;
      bool leaked = false;
      for (int run = 0; run < kRuns; ++run) {
        const Result result = OneRun(link.timing, typing.typing);
        times.push_back(result.end_ms);
        leaked = leaked || result.leaked;
      }
      std::sort(times.begin(), times.end());
      std::printf("  %-20s %7.0f%s\n", link.name, times[kRuns / 2],
                  leaked ? "  (answers left for the next program)" : "");
    }
  }
  return 0;
}
