// Runs the real program with standard input and standard output redirected
// to pipes, in a new session (so it has no controlling terminal), and
// collects what it writes and how it ended. Standard error goes to
// /dev/null unless keep_stderr is set.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "harness/sanitized.h"

namespace veldanor::testkit {

struct RedirectedRun {
  std::string output;
  int status = -1;  // exit status, or 128 + the signal that ended it
  double seconds = 0;
  bool timed_out = false;  // killed at the limit
};

// `environment` is the whole environment of the run.
RedirectedRun RunRedirected(const std::string& input, const std::vector<std::string>& environment,
                            std::chrono::milliseconds limit = std::chrono::seconds(10),
                            bool keep_stderr = true);

// Everything `fd` gives now: up to end of file or, on a non-blocking
// descriptor, what is waiting.
std::string ReadAll(int fd);

}  // namespace veldanor::testkit
