// A bounded randomized campaign: many runs of one check on a few threads,
// stopped after a number of runs or a time budget, whichever comes first.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldanor::testkit {

// The size of a campaign (runs, seconds, cases) from the environment variable
// `name` when it holds a positive number, else `fallback`: the suite's
// default is small, a longer campaign by hand sets the variable.
inline int FromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

struct CampaignResult {
  int runs = 0;
  std::vector<std::string> problems;  // "run n: what went wrong"
};

// Calls one_run(n) for n = 0, 1, ... on up to max_threads threads (at least
// two) until max_runs have run or budget has passed; one_run returns "" or
// what went wrong, and must be safe to call from several threads at once.
inline CampaignResult RunCampaign(int max_runs, std::chrono::seconds budget, unsigned max_threads,
                                  const std::function<std::string(int)>& one_run) {
  const unsigned threads = std::max(2u, std::min(max_threads, std::thread::hardware_concurrency()));
  std::atomic<int> next{0}, done{0};
  std::mutex problems_lock;
  CampaignResult result;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int n; std::chrono::steady_clock::now() - start < budget && (n = next++) < max_runs;) {
        const std::string problem = one_run(n);
        ++done;
        if (!problem.empty()) {
          std::lock_guard lock(problems_lock);
          result.problems.push_back("run " + std::to_string(n) + ": " + problem);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  result.runs = done;
  return result;
}

}  // namespace veldanor::testkit
