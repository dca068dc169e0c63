// A signal that ends the run while the run is ending finds the put-back
// ready: many runs of the whole dialogue on the pseudo-terminal, each sent
// SIGTERM or SIGHUP at a random moment within the first few hundred
// microseconds after the final Enter, while the program puts the terminal
// back by itself. Every run must leave the terminal as it found it.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "harness/campaign.h"
#include "harness/dialogue_script.h"
#include "harness/put_back_check.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"

namespace veldanor::testkit {
namespace {

struct Outcome {
  bool ended_by_signal = false;  // else it had ended by itself first
  std::string problems;          // "" when the terminal was put back
};

Outcome OneRun(std::mt19937& random) {
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  PtySession session(options);
  const auto what = [&](const std::string& problem) {
    return problem + " (" +
           (session.exited() ? "status " + std::to_string(session.wait_status())
                             : std::string("running")) +
           ", stderr " + ::testing::PrintToString(session.stderr_text()) + ", output " +
           ::testing::PrintToString(session.output().substr(0, 200)) + ")";
  };
  if (!session.WaitForRawMode()) return {false, what("never took the terminal")};
  session.SendKeys(kTypicalRun);
  const bool at_final_prompt = session.WaitUntil([&] {
    const VirtualTerminal& t = session.terminal();
    return t.cursor_visible() && t.cursor_row() == 21 && t.cursor_column() == 48;
  });
  if (!at_final_prompt) return {false, what("never reached the final prompt")};
  const int signal_number = random() % 2 == 0 ? SIGTERM : SIGHUP;
  const auto delay = std::chrono::microseconds(random() % 300);
  session.SendKeys("\r");
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) {
  }
  kill(session.pid(), signal_number);
  if (!session.WaitForExit()) return {false, what("did not end")};
  Outcome outcome;
  outcome.ended_by_signal = session.term_signal() == signal_number;
  if (!outcome.ended_by_signal && session.exit_code() != 0) {
    outcome.problems = "status " + std::to_string(session.wait_status());
  }
  const std::string left = PutBackProblems(session);
  if (!left.empty()) outcome.problems += (outcome.problems.empty() ? "" : ", ") + left;
  return outcome;
}

// The campaign's size: runs at most, within a time budget; both can be
// raised for a longer campaign by hand.
TEST(EndSignals, EverySignalAfterTheFinalEnterLeavesTheTerminalPutBack) {
  const int max_runs = FromEnvironment("VELDANOR_END_SIGNAL_RUNS", kSanitized ? 1000 : 1500);
  const auto budget =
      std::chrono::seconds(FromEnvironment("VELDANOR_END_SIGNAL_SECONDS", kSanitized ? 20 : 10));
  std::atomic<int> by_signal{0};
  const CampaignResult campaign = RunCampaign(max_runs, budget, 4, [&](int n) {
    std::mt19937 random(static_cast<unsigned>(n) * 2654435761u + 7);
    try {
      const Outcome outcome = OneRun(random);
      if (outcome.ended_by_signal) ++by_signal;
      return outcome.problems;
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  std::cout << "end signals: " << campaign.runs << " runs, " << by_signal
            << " ended by the signal, " << campaign.runs - by_signal << " ended first, "
            << campaign.problems.size() << " left the terminal changed\n";
  EXPECT_GE(campaign.runs, 100);
  for (std::size_t i = 0; i < campaign.problems.size() && i < 20; ++i) {
    ADD_FAILURE() << campaign.problems[i];
  }
}

}  // namespace
}  // namespace veldanor::testkit
