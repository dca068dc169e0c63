// Runs the real program many times with random redirected standard input and
// random environments, and checks that every run ends promptly with status 0
// or 1 and well-formed output: CR LF line ends, error reports in their form.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "harness/campaign.h"
#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/redirected_run.h"

namespace {

using veldanor::testkit::FromEnvironment;
using veldanor::testkit::kSanitized;
using veldanor::testkit::RedirectedRun;

std::string RandomInput(std::mt19937& random) {
  std::string input;
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const fields[] = {"5",
                                       "36",
                                       "27.5",
                                       "-7.5",
                                       "1E38",
                                       "1e400",
                                       "&HFFFF",
                                       "&H",
                                       "12%",
                                       "40000%",
                                       "1 234",
                                       "abc",
                                       "1,2",
                                       ".",
                                       "E5",
                                       "1E-46",
                                       "71582800",
                                       "3.4028235E38",
                                       "99999999999999999999",
                                       "\"5\""};
  switch (pick(4)) {
    case 0:  // random bytes
      for (int i = pick(600); i > 0; --i) input += static_cast<char>(random() & 0xFF);
      break;
    case 1:  // random fields and line ends
      for (int i = pick(8); i > 0; --i) {
        input += fields[pick(std::size(fields))];
        input += "\r\n\t\x1b\x08"[pick(5)];
      }
      break;
    case 2:  // one very long line
      for (int i = 300 + pick(3000); i > 0; --i) input += static_cast<char>('0' + pick(10));
      if (pick(2)) input += '\r';
      break;
    default:  // a good run cut short somewhere
      input = veldanor::testkit::kTypicalRunKeys;
      input.resize(static_cast<std::size_t>(pick(static_cast<int>(input.size()) + 1)));
      break;
  }
  return input;
}

std::vector<std::string> RandomEnvironment(std::mt19937& random) {
  static const char* const choices[] = {"NO87=",
                                        "NO87=   ",
                                        "NO87=yes",
                                        "no87=1",
                                        "NO87=  x y ",
                                        "TERM=dumb",
                                        "TERM=xterm-256color",
                                        "COLUMNS=-1",
                                        "LINES=0",
                                        "NO87",
                                        "=",
                                        "TERM="};
  std::vector<std::string> environment;
  for (int i = static_cast<int>(random() % 4); i > 0; --i) {
    environment.emplace_back(choices[random() % std::size(choices)]);
  }
  return environment;
}

// Every LF is preceded by CR and every CR followed by LF; a report line has
// the report's form; the status says whether the run ended in order.
std::string CheckWellFormed(const RedirectedRun& run) {
  const std::string& out = run.output;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r'))
      return "LF without CR at " + std::to_string(i);
    if (out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\n'))
      return "CR without LF at " + std::to_string(i);
  }
  static const std::regex report(" in module VELDANOR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  const bool has_report = out.find(" in module VELDANOR at address ") != std::string::npos;
  if (has_report && !std::regex_search(out, report)) return "report not in its form";
  const bool has_break = out.find("*Break*") != std::string::npos;
  if (run.status != 0 && run.status != 1) return "status " + std::to_string(run.status);
  if ((has_report || has_break) != (run.status == 1)) return "status does not match the end";
  return "";
}

// The campaign's size: runs at most, within a time budget; both can be
// raised for a longer campaign by hand (VELDANOR_SOAK_RUNS=3000, say).
TEST(Soak, RandomInputsAndEnvironmentsAlwaysEndWellFormed) {
  // Each run takes longer under the sanitizers or an emulator.
  const bool slow_runs = kSanitized || veldanor::testkit::RunsUnderEmulator();
  const auto limit = std::chrono::milliseconds(slow_runs ? 3000 : 1000);
  const int max_runs = FromEnvironment("VELDANOR_SOAK_RUNS", 600);
  const auto budget =
      std::chrono::seconds(FromEnvironment("VELDANOR_SOAK_SECONDS", kSanitized ? 40 : 20));
  std::atomic<double> slowest{0};
  const veldanor::testkit::CampaignResult campaign =
      veldanor::testkit::RunCampaign(max_runs, budget, 8, [&](int n) {
        std::mt19937 random(static_cast<unsigned>(n) * 2654435761u + 1);
        const std::string input = RandomInput(random);
        const RedirectedRun run =
            veldanor::testkit::RunRedirected(input, RandomEnvironment(random), limit, false);
        double seen = slowest.load();
        while (run.seconds > seen && !slowest.compare_exchange_weak(seen, run.seconds)) {
        }
        return run.timed_out ? std::string("did not end in time") : CheckWellFormed(run);
      });
  std::cout << "soak: " << campaign.runs << " runs, slowest " << slowest.load() << " s\n";
  EXPECT_GE(campaign.runs, 200);
  for (std::size_t i = 0; i < campaign.problems.size() && i < 20; ++i) {
    ADD_FAILURE() << campaign.problems[i];
  }
}

}  // namespace
