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
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct RunResult {
  std::string output;
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  bool timed_out = false;
};

// Runs the program with `input` on standard input, in a new session (so it
// has no controlling terminal), with exactly `environment`.
RunResult RunProgram(const std::string& input, const std::vector<std::string>& environment,
              std::chrono::milliseconds limit) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec, so that runs started at the same time by other threads do
  // not hold this run's pipes open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], null}) close(fd);
    char* argv[] = {const_cast<char*>(VELDANOR_BINARY), nullptr};
    execve(VELDANOR_BINARY, argv, envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  // Feed the input in the background; a program that stops reading early
  // closes the pipe, which ends the writer with EPIPE.
  std::thread writer([fd = in_pipe[1], &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  RunResult result;
  char buffer[4096];
  for (;;) {
    const auto left = limit - (std::chrono::steady_clock::now() - start);
    const int wait_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
    if (wait_ms <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) continue;
    const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  writer.join();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string RandomInput(std::mt19937& random) {
  std::string input;
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const fields[] = {"5", "36", "27.5", "-7.5", "1E38", "1e400", "&HFFFF", "&H",
                                       "12%", "40000%", "1 234", "abc", "1,2", ".", "E5", "1E-46",
                                       "71582800", "3.4028235E38", "99999999999999999999", "\"5\""};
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
      input = "5\r36\r27.5\r\r";
      input.resize(static_cast<std::size_t>(pick(static_cast<int>(input.size()) + 1)));
      break;
  }
  return input;
}

std::vector<std::string> RandomEnvironment(std::mt19937& random) {
  static const char* const choices[] = {"NO87=", "NO87=   ", "NO87=yes", "no87=1", "NO87=  x y ",
                                        "TERM=dumb", "TERM=xterm-256color", "COLUMNS=-1",
                                        "LINES=0", "NO87", "=", "TERM="};
  std::vector<std::string> environment;
  for (int i = static_cast<int>(random() % 4); i > 0; --i) {
    environment.emplace_back(choices[random() % std::size(choices)]);
  }
  return environment;
}

// Every LF is preceded by CR and every CR followed by LF; a report line has
// the report's form; the status says whether the run ended in order.
std::string CheckWellFormed(const RunResult& run) {
  const std::string& out = run.output;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) return "LF without CR at " + std::to_string(i);
    if (out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\n')) return "CR without LF at " + std::to_string(i);
  }
  static const std::regex report(" in module VELDANOR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  const bool has_report = out.find(" in module VELDANOR at address ") != std::string::npos;
  if (has_report && !std::regex_search(out, report)) return "report not in its form";
  const bool has_break = out.find("*Break*") != std::string::npos;
  if (run.status != 0 && run.status != 1) return "status " + std::to_string(run.status);
  if ((has_report || has_break) != (run.status == 1)) return "status does not match the end";
  return "";
}

TEST(Soak, RandomInputsAndEnvironmentsAlwaysEndWellFormed) {
  signal(SIGPIPE, SIG_IGN);  // a run that stops reading closes our input pipe
  const auto limit = std::chrono::milliseconds(kSanitized ? 3000 : 1000);
  const auto budget = std::chrono::seconds(kSanitized ? 40 : 20);
  constexpr int kRuns = 3000;
  const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<int> next{0};
  std::atomic<double> slowest{0};
  std::mutex failures_lock;
  std::vector<std::string> failures;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int n; (n = next++) < kRuns;) {
        if (std::chrono::steady_clock::now() - start > budget) break;
        std::mt19937 random(static_cast<unsigned>(n) * 2654435761u + 1);
        const std::string input = RandomInput(random);
        const RunResult run = RunProgram(input, RandomEnvironment(random), limit);
        double seen = slowest.load();
        while (run.seconds > seen && !slowest.compare_exchange_weak(seen, run.seconds)) {
        }
        std::string problem = run.timed_out ? "did not end in time" : CheckWellFormed(run);
        if (!problem.empty()) {
          std::lock_guard lock(failures_lock);
          failures.push_back("run " + std::to_string(n) + ": " + problem);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const int runs = std::min(next.load(), kRuns);
  std::cout << "soak: " << runs << " runs, slowest " << slowest.load() << " s\n";
  EXPECT_GE(runs, 200);
  for (std::size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
}

}  // namespace
