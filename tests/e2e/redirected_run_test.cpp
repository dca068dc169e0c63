// The real program with standard input and standard output redirected: the
// printed results of the conversion table, the reports in their form, the
// NO87 echo and the exit statuses.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/program_command.h"
#include "harness/redirected_run.h"

namespace {

using veldanor::testing::ArgumentVector;
using veldanor::testing::ProgramCommand;
using veldanor::testing::RedirectedRun;

// The program with `input` and exactly `environment`; it must end by itself.
RedirectedRun RunToEnd(const std::string& input, const std::vector<std::string>& environment = {}) {
  RedirectedRun run = veldanor::testing::RunRedirected(input, environment);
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
  const RedirectedRun run = RunToEnd("5\r36\r27.5\r\r");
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
    const RedirectedRun run = RunToEnd("5\r36\r27.5\r\r", {"TERM=dumb", c.entry});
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

}  // namespace
