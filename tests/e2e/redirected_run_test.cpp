// The real program with standard input and standard output redirected: the
// printed results of the conversion table, the reports in their form, the
// NO87 echo and the exit statuses.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/redirected_run.h"

namespace {

using veldanor::testkit::ArgumentVector;
using veldanor::testkit::kTypicalRunKeys;
using veldanor::testkit::ProgramCommand;
using veldanor::testkit::RedirectedRun;

// The program with `input` and exactly `environment`; it must end by itself.
RedirectedRun RunToEnd(const std::string& input, const std::vector<std::string>& environment = {}) {
  RedirectedRun run = veldanor::testkit::RunRedirected(input, environment);
  EXPECT_FALSE(run.timed_out) << "the program did not end";
  return run;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Every row of the conversion table: the entries and the three printed results.
TEST(RedirectedRun, ConversionTable) {
  const struct {
    const char* entries[3];
    const char* degrees;
    const char* arc_minutes;
    const char* arc_seconds;
  } table[] = {
      {{"5", "36", "27.5"}, " 84 ", " 6 ", " 52.5 "},
      {{"23", "59", "59.9375"}, " 359 ", " 59 ", " 59.06 "},
      {{"1", "4", "4"}, " 16 ", " 1 ", " 0 "},
      {{"0", "59", "59"}, " 14 ", " 59 ", " 45 "},
      {{"2.5", "0", "0"}, " 37.5 ", " 0 ", " 0 "},
      {{"0", "3.9999", "0"}, " 0 ", " 59.9985 ", " 0 "},
      {{"24", "0", "0"}, " 360 ", " 0 ", " 0 "},
      {{"0", "0", "0.03125"}, " 0 ", " 0 ", " .46 "},
      {{"-5", "0", "0"}, "-75 ", " 0 ", " 0 "},
      {{"0", "0", "-0.03125"}, " 0 ", " 0 ", "-.47 "},
  };
  for (const auto& row : table) {
    const std::string input =
        std::string(row.entries[0]) + "\r" + row.entries[1] + "\r" + row.entries[2] + "\r\r";
    SCOPED_TRACE(input);
    const RedirectedRun run = RunToEnd(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        Contains(run.output, std::string("          Gradi ........") + row.degrees + "\r\n"))
        << run.output;
    EXPECT_TRUE(
        Contains(run.output, std::string("          Minuti(a) ....") + row.arc_minutes + "\r\n"));
    // The seconds row is ended by the first of three empty rows.
    EXPECT_TRUE(Contains(run.output, std::string("          Secondi(a) ...") + row.arc_seconds +
                                         "\r\n\r\n\r\n" +
                                         "                          press ENTER to finish"));
  }
}

// The whole output of the typical run, byte by byte.
TEST(RedirectedRun, TypicalRunBytes) {
  const RedirectedRun run = RunToEnd(kTypicalRunKeys);
  EXPECT_EQ(run.status, 0);
  const std::string expected =
      "\r\n\r\n\r\n"
      "          CONVERSIONE LONGITUDINE DA ORE A GRADI\r\n"
      "\r\n\r\n"
      "          VALORE IN ORE, MINUTI E SECONDI DI TEMPO\r\n"
      "\r\n"
      "          Ore .......... 5\r\n"
      "          Minuti(t) .... 36\r\n"
      "          Secondi(t) ... 27.5\r\n"
      "\r\n\r\n"
      "          VALORE IN GRADI, MINUTI E SECONDI DI ARCO\r\n"
      "\r\n"
      "          Gradi ........ 84 \r\n"
      "          Minuti(a) .... 6 \r\n"
      "          Secondi(a) ... 52.5 \r\n"
      "\r\n\r\n"
      "                          press ENTER to finish\r\n";
  EXPECT_EQ(run.output, expected);
}

TEST(RedirectedRun, OverflowReportInTheOutputNoPromptStatusOne) {
  const RedirectedRun run = RunToEnd("1E38\r0\r0\r\r");
  EXPECT_EQ(run.status, 1);
  static const std::regex report(
      "          Secondi\\(t\\) \\.\\.\\. 0\r\n\r\n\r\n\r\nOverflow in module VELDANOR at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  EXPECT_TRUE(std::regex_search(run.output, report)) << run.output;
  EXPECT_FALSE(Contains(run.output, "Hit any key"));
  EXPECT_FALSE(Contains(run.output, "VALORE IN GRADI"));
}

TEST(RedirectedRun, InputEndingEarlyIsReportedWithoutPrompt) {
  for (const char* input : {"", "5\r36\r", "5\r36\r27"}) {
    SCOPED_TRACE(input);
    const RedirectedRun run = RunToEnd(input);
    EXPECT_EQ(run.status, 1);
    static const std::regex report(
        "\r\nInput past end of file in module VELDANOR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    EXPECT_TRUE(std::regex_search(run.output, report)) << run.output;
    EXPECT_FALSE(Contains(run.output, "Hit any key"));
  }
}

// Byte 3 is the break key: "*Break*" straight behind the prompt (the partial
// line is not written), no line end after it, no exit prompt, status 1. A
// break typed ahead of an input is read by that input.
TEST(RedirectedRun, BreakEndsRightBehindThePrompt) {
  const struct {
    const char* input;
    const char* ending;
  } cases[] = {
      {"\x03", "TEMPO\r\n\r\n          Ore .......... *Break*"},
      {"12\x03", "TEMPO\r\n\r\n          Ore .......... *Break*"},
      {"5\r3\x03"
       "6\r27.5\r\r",
       " 5\r\n          Minuti(t) .... *Break*"},
      {"5\r36\r27.5\r\x03",
       " 52.5 \r\n\r\n\r\n                          press ENTER to finish*Break*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const RedirectedRun run = RunToEnd(c.input);
    EXPECT_EQ(run.status, 1);
    const std::string ending(c.ending);
    ASSERT_GE(run.output.size(), ending.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending) << run.output;
    EXPECT_FALSE(Contains(run.output, "Hit any key"));
  }
}

// The same failing step always shows the same location; different steps differ.
TEST(RedirectedRun, LocationIsFixedPerStep) {
  auto location = [](const std::string& input) {
    const RedirectedRun run = RunToEnd(input);
    const std::size_t at = run.output.rfind(" at address ");
    return at == std::string::npos ? std::string() : run.output.substr(at + 12, 9);
  };
  EXPECT_EQ(location("1E38\r0\r0\r"), location("0\r1E38\r0\r"));
  EXPECT_EQ(location("5\r"), location("6\r"));
  EXPECT_NE(location("5\r"), location("5\r6\r"));
  EXPECT_NE(location("5\r"), location("1E38\r0\r0\r"));
}

TEST(RedirectedRun, No87EchoComesFirst) {
  const struct {
    const char* entry;
    const char* first;  // what the output begins with
  } cases[] = {
      {"NO87=text here", "text here\r\n\r\n\r\n\r\n          CONVERSIONE"},
      {"NO87=   x y ", "x y \r\n\r\n\r\n\r\n          CONVERSIONE"},
      {"NO87=    ", "\r\n\r\n\r\n          CONVERSIONE"},
      {"NO87=", "\r\n\r\n\r\n          CONVERSIONE"},
      {"no87=lower", "\r\n\r\n\r\n          CONVERSIONE"},
      {"XNO87=inside", "\r\n\r\n\r\n          CONVERSIONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const RedirectedRun run = RunToEnd(kTypicalRunKeys, {"TERM=dumb", c.entry});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, std::string(c.first).size()), c.first);
    // Software arithmetic gives the same results.
    EXPECT_TRUE(Contains(run.output, "          Secondi(a) ... 52.5 \r\n"));
  }
}

// A standard stream that is closed when the program starts: closed input is
// input that has ended, closed output takes nothing; neither may make the
// program wait forever or read its own descriptors as keys. Output into a
// pipe nobody reads fails at every write and ends the run as a failure.
TEST(RedirectedRun, ClosedStandardStreams) {
  const struct {
    bool close_input;
    bool close_output;
    bool reader_gone;
  } cases[] = {
      {true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.close_input ? "input closed " : "") +
                 (c.close_output ? "output closed " : "") +
                 (c.reader_gone ? "nobody reads the output" : ""));
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    std::vector<std::string> command = ProgramCommand(VELDANOR_BINARY);
    std::vector<char*> argv = ArgumentVector(command);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 2);
      if (c.close_input) {
        close(0);
      } else {
        dup2(null_fd, 0);
      }
      if (c.close_output) {
        close(1);
      } else {
        dup2(out_pipe[1], 1);
      }
      close(null_fd);
      close(out_pipe[0]);
      close(out_pipe[1]);
      char* envp[] = {nullptr};
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    close(out_pipe[1]);
    if (c.reader_gone) close(out_pipe[0]);  // every write fails with EPIPE
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c.reader_gone) {
      pollfd p{out_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    if (!c.reader_gone) close(out_pipe[0]);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 50 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    if (!c.close_output && !c.reader_gone) {
      static const std::regex report(
          "          Ore \\.{10} \r\nInput past end of file in module VELDANOR at address "
          "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
      EXPECT_TRUE(std::regex_search(output, report)) << output;
    }
  }
}

// ---- Standard input from a file, failed writes ------------------------------

// A run of `argv` in a new session, standard input from `input_fd`,
// standard output into `output_fd` (when -1: a pipe that is read), standard
// error read; `in_child` runs in the child before exec. Bounded.
struct Finished {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string output;
  std::string errors;
};

Finished RunProcess(std::vector<std::string> words, int input_fd, int output_fd = -1,
                    const std::function<void()>& in_child = nullptr) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  std::vector<char*> args = ArgumentVector(words);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    signal(SIGPIPE, SIG_DFL);
    dup2(input_fd, 0);
    dup2(output_fd >= 0 ? output_fd : out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (in_child) in_child();
    char* envp[] = {nullptr};
    execve(args[0], args.data(), envp);
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Finished finished;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0 || fds[k].fd < 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? finished.output : finished.errors).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(k == 0 ? out_pipe[0] : err_pipe[0]);
        (k == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_pipes;
      }
    }
  }
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  if (err_pipe[0] >= 0) close(err_pipe[0]);
  // Both streams at their end: the child is ending (else it is stopped).
  if (open_pipes > 0) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "did not end";
  }
  int status = 0;
  waitpid(pid, &status, 0);
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

// A temporary file holding `bytes`, open for reading from its start.
int InputFile(const std::string& bytes) {
  char path[] = "/tmp/veldanor-input-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  unlink(path);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Standard input a file: the run leaves its offset just past the last byte
// it used, as POSIX utilities do, whichever way it ends; the next reader
// gets the rest. The offset is the one the child shared with this process.
TEST(RedirectedRun, InputFileIsLeftJustPastTheLastByteUsed) {
  const struct {
    const char* input;
    std::size_t used;  // bytes the run uses
    int status;
  } cases[] = {
      {"5\r36\r27.5\r\rthe rest\n", 11, 0},  // the orderly end
      {"5\r3\x03"
       "6\r27.5\r\rthe rest\n",
       4, 1},                            // the break, right after its byte
      {"1E38\r0\r0\rthe rest\n", 9, 1},  // a report after the third Enter
      {"5\r36\r", 5, 1},                 // input past end of file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const int input = InputFile(c.input);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const Finished run = RunProcess(ProgramCommand(VELDANOR_BINARY), input, null);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), static_cast<off_t>(c.used));
    close(null);
    close(input);
  }
  // The shell's own form: { veldanor; cat; } < file.
  const int input = InputFile(std::string(kTypicalRunKeys) + "the rest\n");
  std::vector<std::string> shell = {"/bin/sh", "-c", "\"$@\" > /dev/null && cat", "sh"};
  for (const std::string& word : ProgramCommand(VELDANOR_BINARY)) shell.push_back(word);
  const Finished run = RunProcess(shell, input);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "the rest\n");
  close(input);
}

// A write to standard output that fails is not success: status 1 and one
// line on standard error naming the error, whatever the amount of output
// (the typical run's is short: it is written at the orderly end).
TEST(RedirectedRun, FailedWritesEndWithStatusOneAndAWord) {
  const struct {
    const char* name;
    const char* error;  // the text of the errno; nullptr: success
  } cases[] = {
      {"a full disk", "No space left on device"},
      {"a pipe nobody reads", "Broken pipe"},
      {"the file size limit", "File too large"},
      {"a file", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int input = InputFile(kTypicalRunKeys);
    int output = -1;
    std::function<void()> in_child;
    if (std::string(c.name) == "a full disk") {
      output = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (std::string(c.name) == "a pipe nobody reads") {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      close(fds[0]);
      output = fds[1];
    } else {
      char path[] = "/tmp/veldanor-output-XXXXXX";
      output = mkstemp(path);
      unlink(path);
      if (c.error != nullptr) {
        in_child = [] {
          const rlimit nothing = {0, 0};
          setrlimit(RLIMIT_FSIZE, &nothing);
        };
      }
    }
    ASSERT_GE(output, 0);
    const Finished run = RunProcess(ProgramCommand(VELDANOR_BINARY), input, output, in_child);
    if (c.error == nullptr) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(lseek(output, 0, SEEK_CUR), 405);  // the typical run's bytes
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errors, std::string("veldanor: write error: ") + c.error + "\n");
    }
    close(output);
    close(input);
  }
}

// Standard input that fails to read (a directory; an I/O error, here the
// memory of this process at address 0) ends the run as input that has
// ended does, and standard error says why, in the form of a write error.
TEST(RedirectedRun, FailedReadsAreInputPastEndOfFileAndAWord) {
  const struct {
    const char* name;
    const char* path;
    const char* error;
  } cases[] = {
      {"a directory", "/tmp", "Is a directory"},
      {"an I/O error", "/proc/self/mem", "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int input = open(c.path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const Finished run = RunProcess(ProgramCommand(VELDANOR_BINARY), input);
    close(input);
    EXPECT_EQ(run.status, 1);
    static const std::regex report(
        "          Ore \\.{10} \r\nInput past end of file in module VELDANOR at address "
        "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    EXPECT_TRUE(std::regex_search(run.output, report)) << run.output;
    EXPECT_EQ(run.errors, std::string("veldanor: read error: ") + c.error + "\n");
  }
}

}  // namespace
