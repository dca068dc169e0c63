/*
 * Runs a command in a child process and collects its exit status, standard output and standard
 * error, with a deadline on reading them. Callers build the words and the environment first, then
 * start the run either from a descriptor they own or through RunPiped, which feeds a string from a
 * second thread and leaves the rest to Run. Temporary files supply seekable input and carry a
 * number back from a run. A pipe or temporary file that cannot be made aborts the test process.
 */
#include "e2e/windows/windows_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "harness/program_command.h"

#ifndef VELDANOR_WINDOWS_BUILD
#define VELDANOR_WINDOWS_BUILD "build-windows"
#endif

namespace veldanor::testkit::windows {

std::string WindowsProgram(const std::string& name) {
  const char* build = std::getenv("VELDANOR_WINDOWS_BUILD");
  return std::string(build != nullptr ? build : VELDANOR_WINDOWS_BUILD) + "/" + name + ".exe";
}

// Expects an absolute path: /tmp/a becomes Z:\tmp\a.
std::string WinePath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::vector<std::string> WineCommand(const std::string& program,
                                     const std::vector<std::string>& args) {
  const char* wine = std::getenv("WINE");
  std::vector<std::string> words{wine != nullptr ? wine : "/usr/bin/wine", program};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

std::vector<std::string> WineEnvironment() {
  // Wine reads the environment's bytes in the locale's character set.
  std::vector<std::string> environment{"WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
  for (const char* name : {"WINEPREFIX", "HOME", "PATH", "WINESERVER", "WINEDLLOVERRIDES"}) {
    if (const char* value = std::getenv(name); value != nullptr) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

Finished Run(std::vector<std::string> words, const std::vector<std::string>& environment,
             int input_fd, int output_fd) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  // Both pointer arrays are built before the fork, since RunPiped's writer thread may be running
  // and the child should not allocate. They point into `words` and `environment`.
  std::vector<char*> args = ArgumentVector(words);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leads its own process group, so that the kill(-pid) below also reaches processes
    // it started.
    setsid();
    // RunPiped ignores SIGPIPE, and an ignored signal stays ignored across execve.
    signal(SIGPIPE, SIG_DFL);
    if (input_fd < 0) {
      close(0);
    } else {
      dup2(input_fd, 0);
    }
    if (output_fd == -2) {
      close(1);
    } else {
      dup2(output_fd >= 0 ? output_fd : out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, the reads below would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Finished finished;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    // Waking every 100 ms lets the loop check the deadline even when the run is silent.
    if (poll(polled, 2, 100) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k] < 0 || polled[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k], buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? finished.output : finished.errors).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[k]);
        fds[k] = -1;
        --open_pipes;
      }
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (open_pipes > 0) {
    kill(-pid, SIGKILL);
    finished.timed_out = true;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A run killed at the deadline by SIGKILL (9) gives 137.
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

Finished RunPiped(std::vector<std::string> words, const std::vector<std::string>& environment,
                  const std::string& input) {
  int in_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) std::abort();
  signal(SIGPIPE, SIG_IGN);  // a run that stops reading closes the pipe
  // Writing from a thread lets Run drain the output meanwhile; input larger than the pipe holds
  // could otherwise block both sides.
  std::thread writer([fd = in_pipe[1], &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  Finished finished = Run(std::move(words), environment, in_pipe[0]);
  // Closed before the join: a writer still blocked on a full pipe then fails with EPIPE and ends.
  close(in_pipe[0]);
  writer.join();
  return finished;
}

int InputFile(const std::string& bytes) {
  char path[] = "/tmp/veldanor-windows-input-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  // The file now lives only as long as its descriptors.
  unlink(path);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  // A child's duplicate shares this offset, so the caller can see afterwards how far the run read.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

AllocationCount::AllocationCount() {
  char path[] = "/tmp/veldanor-windows-allocations-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  path_ = path;
}

AllocationCount::~AllocationCount() {
  std::remove(path_.c_str());
}

std::string AllocationCount::Setting() const {
  return "VELDANOR_TEST_ALLOCATIONS_FILE=" + WinePath(path_);
}

long AllocationCount::Read() const {
  // Stays 0 when the file is still empty.
  long count = 0;
  std::ifstream(path_) >> count;
  return count;
}

}  // namespace veldanor::testkit::windows
