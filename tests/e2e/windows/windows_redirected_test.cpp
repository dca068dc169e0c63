// The Windows program under Wine with standard input and output redirected,
// byte for byte against this build's program: the same input and the same
// environment give the same standard output, standard error and exit
// status. The cases are those of the redirected end-to-end tests, the
// conversion table, the reports, NO87 and its case, the break byte, the
// 255-character limit and raw bytes of every value, from a pipe and from a
// file; then what only Windows does differently: the file position left
// behind, failed writes and reads, closed streams.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/windows/windows_run.h"
#include "harness/program_command.h"

namespace {

namespace win = veldanor::testkit::windows;
using namespace std::string_literals;

std::vector<std::string> Native() {
  return veldanor::testkit::ProgramCommand(VELDANOR_BINARY);
}
std::vector<std::string> Windows() {
  return win::WineCommand(win::WindowsProgram("veldanor"));
}
std::vector<std::string> UnderWine(std::vector<std::string> environment) {
  std::vector<std::string> all = win::WineEnvironment();
  all.insert(all.end(), environment.begin(), environment.end());
  return all;
}

struct Case {
  std::string name;
  std::string input;
  std::vector<std::string> environment;
};

// Random bytes of every value, weighted towards digits and line ends, so
// that lines are accepted, redone, broken and cut at the input's end.
std::string RandomInput(unsigned seed, int length) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    const unsigned pick = random() % 100;
    bytes += pick < 45   ? static_cast<char>('0' + random() % 10)
             : pick < 55 ? '\r'
             : pick < 58 ? '.'
             : pick < 60 ? 'E'
                         : static_cast<char>(random() % 256);
  }
  return bytes;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"the typical run", "5\r36\r27.5\r\r", {}},
      {"23 59 59.9375", "23\r59\r59.9375\r\r", {}},
      {"0 3.9999 0", "0\r3.9999\r0\r\r", {}},
      {"negative seconds", "0\r0\r-0.03125\r\r", {}},
      {"redo: a letter, a type mismatch, a radix", "12a\r1.5%\r&H1F\r36\r27.5\r\r", {}},
      {"overflow in the input, then in the conversion", "1E39\r1E38\r0\r0\r\r", {}},
      {"no input", "", {}},
      {"input ending in a line", "5\r36\r27", {}},
      {"input ending after a line", "5\r36\r", {}},
      {"the break at the first prompt", "\x03", {}},
      {"the break in a line",
       "5\r3\x03"
       "6\r27.5\r\r",
       {}},
      {"the break at the last prompt", "5\r36\r27.5\r\x03", {}},
      {"line feeds, byte 0, DEL and Ctrl+Z in lines",
       "5\n\r3\0\x7f"
       "6\r\x1a"
       "27.5\r\r"s,
       {}},
      {"a line of 300 characters", std::string(300, '7') + "\r0\r0\r\r", {}},
      {"editing bytes",
       "12\x02\x06\x05\x0b\x0e\x15"
       "5\r36\r27.5\x1c\x1d\r\r",
       {}},
      {"NO87 with a text", "5\r36\r27.5\r\r", {"NO87=text here"}},
      {"NO87 with blanks", "5\r36\r27.5\r\r", {"NO87=    "}},
      {"NO87 with a tab and UTF-8", "5\r36\r27.5\r\r", {"NO87= \tcaf\xc3\xa9"}},
      {"no87 in lower case", "5\r36\r27.5\r\r", {"no87=lower"}},
      {"NO87 inside a name", "5\r36\r27.5\r\r", {"XNO87=inside"}},
      {"TERM=dumb", "5\r36\r27.5\r\r", {"TERM=dumb"}},
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    cases.push_back({"random bytes, seed " + std::to_string(seed), RandomInput(seed, 1500), {}});
  }
  return cases;
}

void ExpectSame(const win::Finished& native, const win::Finished& windows) {
  EXPECT_FALSE(native.timed_out);
  EXPECT_FALSE(windows.timed_out);
  EXPECT_EQ(windows.status, native.status);
  EXPECT_EQ(windows.output, native.output);
  EXPECT_EQ(windows.errors, native.errors);
}

TEST(WindowsRedirected, SameBytesFromAPipe) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ExpectSame(win::RunPiped(Native(), c.environment, c.input),
               win::RunPiped(Windows(), UnderWine(c.environment), c.input));
  }
}

TEST(WindowsRedirected, SameBytesFromAFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const int native_input = win::InputFile(c.input);
    const int windows_input = win::InputFile(c.input);
    ExpectSame(win::Run(Native(), c.environment, native_input),
               win::Run(Windows(), UnderWine(c.environment), windows_input));
    // Either leaves the file just past the last byte it used.
    EXPECT_EQ(lseek(windows_input, 0, SEEK_CUR), lseek(native_input, 0, SEEK_CUR));
    close(native_input);
    close(windows_input);
  }
}

// A write that fails: status 1 and the same line on standard error.
TEST(WindowsRedirected, FailedWritesEndAlike) {
  {
    SCOPED_TRACE("a full disk");
    const int native_output = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int windows_output = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int native_input = win::InputFile("5\r36\r27.5\r\r");
    const int windows_input = win::InputFile("5\r36\r27.5\r\r");
    const win::Finished native = win::Run(Native(), {}, native_input, native_output);
    const win::Finished windows = win::Run(Windows(), UnderWine({}), windows_input, windows_output);
    EXPECT_EQ(native.status, 1);
    ExpectSame(native, windows);
    for (const int fd : {native_output, windows_output, native_input, windows_input}) close(fd);
  }
  {
    SCOPED_TRACE("a pipe nobody reads");
    int fds[2][2];
    ASSERT_EQ(pipe2(fds[0], O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fds[1], O_CLOEXEC), 0);
    close(fds[0][0]);
    close(fds[1][0]);
    const int native_input = win::InputFile("5\r36\r27.5\r\r");
    const int windows_input = win::InputFile("5\r36\r27.5\r\r");
    const win::Finished native = win::Run(Native(), {}, native_input, fds[0][1]);
    const win::Finished windows = win::Run(Windows(), UnderWine({}), windows_input, fds[1][1]);
    EXPECT_EQ(native.status, 1);
    ExpectSame(native, windows);
    for (const int fd : {fds[0][1], fds[1][1], native_input, windows_input}) close(fd);
  }
}

// Standard input that cannot be read (a directory): the report of input
// that has ended, status 1, and one line on standard error that says so.
TEST(WindowsRedirected, FailedReadIsReportedAndFails) {
  const int native_input = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int windows_input = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const win::Finished native = win::Run(Native(), {}, native_input);
  const win::Finished windows = win::Run(Windows(), UnderWine({}), windows_input);
  EXPECT_EQ(windows.status, 1);
  EXPECT_EQ(windows.status, native.status);
  EXPECT_EQ(windows.output, native.output);
  EXPECT_EQ(windows.errors.rfind("veldanor: read error: ", 0), 0u) << windows.errors;
  EXPECT_EQ(windows.errors.find('\n'), windows.errors.size() - 1) << windows.errors;
  close(native_input);
  close(windows_input);
}

// Closed standard streams: closed input has ended, closed output takes
// every byte; neither waits. (Under Wine a closed standard input is not
// seen as closed: Wine's own start-up opens a directory on the free
// descriptor, and the program finds a standard input that cannot be read.)
TEST(WindowsRedirected, ClosedStreamsEndAlike) {
  {
    SCOPED_TRACE("input closed");
    const win::Finished native = win::Run(Native(), {}, -1);
    const win::Finished windows = win::Run(Windows(), UnderWine({}), -1);
    EXPECT_EQ(windows.status, native.status);
    EXPECT_EQ(windows.output, native.output);
    EXPECT_TRUE(windows.errors.empty() || windows.errors.rfind("veldanor: read error: ", 0) == 0)
        << windows.errors;
  }
  {
    SCOPED_TRACE("output closed");
    const int native_input = win::InputFile("5\r36\r");
    const int windows_input = win::InputFile("5\r36\r");
    ExpectSame(win::Run(Native(), {}, native_input, -2),
               win::Run(Windows(), UnderWine({}), windows_input, -2));
    close(native_input);
    close(windows_input);
  }
}

// Each allocation of the typical run made to fail in turn, in the test
// build with its own operator new (veldanor_failing_new): wherever it is
// (reading the environment, the start-up layers, the dialogue, the
// results), the run ends as it does without the failure, or with the report
// "Out of memory" at the end of its output, nothing on standard error and
// status 1; never with an abort. Some of the failures come after the first
// question was written, and one as the results are written.
TEST(WindowsRedirected, EachAllocationThatFailsEndsTheRunWell) {
  const std::string keys = "5\r36\r27.5\r\r";
  const std::vector<std::string> program =
      win::WineCommand(win::WindowsProgram("veldanor_failing_new"));
  const win::AllocationCount count;
  const win::Finished whole = win::RunPiped(program, UnderWine({count.Setting()}), keys);
  const long allocations = count.Read();
  ASSERT_EQ(whole.status, 0) << whole.output << whole.errors;
  ASSERT_GT(allocations, 0);
  // The test build's run is the program's.
  EXPECT_EQ(whole.output, win::RunPiped(Windows(), UnderWine({}), keys).output);
  int in_dialogue = 0, at_results = 0;
  for (long n = 1; n <= allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const win::Finished run = win::RunPiped(
        program, UnderWine({"VELDANOR_TEST_FAIL_ALLOCATION=" + std::to_string(n)}), keys);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.errors, "");
    if (run.status == 0) {
      EXPECT_EQ(run.output, whole.output);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    const std::string report = "\r\nOut of memory\r\n";
    ASSERT_GE(run.output.size(), report.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - report.size()), report) << run.output;
    if (run.output.find("Ore ") != std::string::npos) ++in_dialogue;
    if (run.output.find("Gradi ") != std::string::npos) ++at_results;
  }
  EXPECT_GT(in_dialogue, 0);
  EXPECT_GT(at_results, 0);
}

}  // namespace
