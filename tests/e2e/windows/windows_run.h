// Running the Windows build of the program under Wine beside this build's
// own, for the tests that compare the two (make test-windows). The Windows
// build's directory comes from VELDANOR_WINDOWS_BUILD (default: build-windows
// in the source tree); Wine's prefix and server are the caller's
// (scripts/test-windows starts the server and warms the prefix up).
#pragma once

#include <string>
#include <vector>

namespace veldanor::testkit::windows {

// build-windows/NAME.exe (veldanor, console_reader).
std::string WindowsProgram(const std::string& name);

// A path as Wine's Z: drive names it.
std::string WinePath(const std::string& path);

// wine and the Windows program: the words of a command line.
std::vector<std::string> WineCommand(const std::string& program,
                                     const std::vector<std::string>& args = {});

// The variables Wine itself needs (its prefix, its debug channels off, HOME
// and PATH as given to the test); the program's own environment goes after
// them.
std::vector<std::string> WineEnvironment();

// How a run ended and what it wrote.
struct Finished {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string output;
  std::string errors;
  bool timed_out = false;
};

// Runs `words` with exactly `environment`, standard input from `input_fd`,
// standard output into `output_fd` (-1: a pipe that is read), standard error
// read, in a new session; killed after 30 s.
Finished Run(std::vector<std::string> words, const std::vector<std::string>& environment,
             int input_fd, int output_fd = -1);

// The same, with standard input from a pipe that gets `input` and is then
// closed.
Finished RunPiped(std::vector<std::string> words, const std::vector<std::string>& environment,
                  const std::string& input);

// A temporary file holding `bytes`, open for reading from its start.
int InputFile(const std::string& bytes);

// A temporary file for the count of allocations that the test build with
// its own operator new (veldanor_failing_new) writes at its exit.
class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  // The environment entry that asks a run for the count.
  std::string Setting() const;
  // The count that the last run wrote (0: none).
  long Read() const;

 private:
  std::string path_;
};

}  // namespace veldanor::testkit::windows
