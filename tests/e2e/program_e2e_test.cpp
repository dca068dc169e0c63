// The whole program on a real terminal emulator: veldanor runs under a
// pseudo-terminal inside libvterm; the tests type the keys a user would and
// look at the cells, their colours, the cursor, the exit status and the
// terminal's settings after every kind of end.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/answer_link.h"
#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/put_back_check.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"

namespace veldanor::testkit {
namespace {

// Palette indices the terminal shows for the dialogue's PC colours (red and
// blue bits swapped: PC 14 yellow is 11, PC 12 light red is 9).
constexpr int kYellow = 11;     // PC 14
constexpr int kLightGrey = 7;   // PC 7
constexpr int kLightRed = 9;    // PC 12
constexpr int kLightBlue = 12;  // PC 9
constexpr int kBlack = 0;

class ProgramEndToEnd : public VtermTest {
 protected:
  PtySession& Run(std::vector<std::string> env = {}, std::string stdin_path = "",
                  std::string stdout_path = "") {
    ProgramOptions options;
    options.path = ProgramPath();
    options.env = std::move(env);
    options.stdin_path = std::move(stdin_path);
    options.stdout_path = std::move(stdout_path);
    return StartForKeys(options);
  }
  // The program waits for a line with `row` showing `text` and the cursor at
  // (row, column).
  bool WaitForInput(int row, const std::string& text, int column) {
    return WaitUntil([&] {
      return terminal().cursor_visible() && Row(row) == Trimmed(text) && Cursor().first == row &&
             Cursor().second == column;
    });
  }
  // Types a line at the prompt shown on `row`, waiting for the prompt first.
  void Answer(int row, const std::string& prompt, const std::string& entry) {
    ASSERT_TRUE(WaitForInput(row, prompt, 26)) << Screen();
    Send(entry + "\r");
  }
  // A named pipe for standard input, at `path`, and its writing end, which
  // keeps the pipe open (the input never ends) until it is closed; -1 when
  // either could not be made.
  int KeysPipe(std::string& path) {
    path = TempPath("keys.fifo");
    if (mkfifo(path.c_str(), 0600) != 0) return -1;
    return open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  // Keys into the pipe's writing end, or typed at the terminal when it is -1.
  void Type(int writer, const std::string& keys) {
    if (writer < 0) {
      Send(keys);
    } else {
      ASSERT_EQ(write(writer, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
  }
  // Waits until the exit prompt on `row` waits for its key, past its pause
  // and the discarding of the keys typed before it: the view is wiped and a
  // resize sent, and the key wait (only the key wait) repaints the screen
  // from the model, the prompt with it.
  bool WaitForTheExitPromptsKeyWait(int row) {
    session().terminal().Feed("\x1b[2J");
    kill(session().pid(), SIGWINCH);
    return WaitUntil([&] { return Row(row) == "Hit any key to return to system"; });
  }
  // Every non-blank cell of `row` has this foreground on black.
  void ExpectRowColour(int row, int fg) {
    for (int column = 1; column <= terminal().cols(); ++column) {
      const TermCell cell = terminal().Cell(row, column);
      if (cell.character == U' ') continue;
      EXPECT_EQ(cell.fg, fg) << "row " << row << " column " << column;
      EXPECT_EQ(cell.bg, kBlack) << "row " << row << " column " << column;
    }
  }
  // The terminal is as a shell expects it: line editing, echo and signal
  // keys back on.
  void ExpectCookedMode() {
    const termios& settings = session().termios_after_exit();
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    EXPECT_NE(settings.c_lflag & ISIG, 0u);
  }
  // Visible, in the terminal's own shape (DECSCUSR 0 is a blinking block
  // for the emulator), and no scroll region left behind: a line feed on the
  // last row scrolls the whole screen.
  void ExpectCursorPutBack() {
    EXPECT_TRUE(terminal().cursor_visible());
    EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Block);
    EXPECT_TRUE(terminal().cursor_blink());
    const std::string& output = session().output();
    const std::size_t hidden = output.rfind("\x1b[?25l");
    EXPECT_NE(output.find("\x1b[?25h", hidden == std::string::npos ? 0 : hidden), std::string::npos)
        << ::testing::PrintToString(
               output.substr(output.size() - std::min<std::size_t>(80, output.size())));
  }
};

TEST_F(ProgramEndToEnd, TypicalRunScreenColoursAndCursor) {
  Run();
  Answer(9, kHoursPrompt, "5");
  Answer(10, kMinutesPrompt, "36");
  Answer(11, kSecondsPrompt, "27.5");
  ASSERT_TRUE(WaitForInput(21, kFinishPrompt, 48)) << Screen();
  // While a line is typed the cursor is an underline (overwrite mode).
  EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Underline);
  Send("\r");
  EXPECT_EQ(ExitCode(), 0);

  const struct {
    int row;
    std::string text;
    int colour;
  } expected[] = {
      {4, kTitle, kYellow},
      {7, kTimeHeading, kLightGrey},
      {9, std::string(kHoursPrompt) + "5", kYellow},
      {10, std::string(kMinutesPrompt) + "36", kYellow},
      {11, std::string(kSecondsPrompt) + "27.5", kYellow},
      {14, kArcHeading, kLightGrey},
      {16, "          Gradi ........ 84", kYellow},
      {17, "          Minuti(a) .... 6", kYellow},
      {18, "          Secondi(a) ... 52.5", kYellow},
      {21, kFinishPrompt, kLightRed},
  };
  std::size_t next = 0;
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    if (next < std::size(expected) && expected[next].row == row) {
      EXPECT_EQ(Row(row), expected[next].text);
      ExpectRowColour(row, expected[next].colour);
      ++next;
    } else {
      EXPECT_EQ(Row(row), "");
    }
  }
  // Row 9's entry is yellow too: it is typed in the colour current then.
  EXPECT_EQ(terminal().Cell(9, 26).fg, kYellow);
  // Nothing in colour 9 in a run without errors.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (terminal().Cell(row, column).character != U' ') {
        EXPECT_NE(terminal().Cell(row, column).fg, kLightBlue);
      }
    }
  }
  EXPECT_EQ(Cursor(), (std::pair{22, 1}));
  ExpectCursorPutBack();
  ExpectCookedMode();
}

// Keys typed before the program has drawn anything are kept, including
// those that arrive while start-up asks the terminal where its cursor is.
TEST_F(ProgramEndToEnd, KeysTypedAheadOfThePromptsAreKept) {
  Run();
  Send(kTypicalRunKeys);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Row(16), "          Gradi ........ 84");
  EXPECT_EQ(Row(18), "          Secondi(a) ... 52.5");
  EXPECT_EQ(Cursor(), (std::pair{22, 1}));
}

// Keys typed while the shell is still busy, before the program has the
// terminal: the line discipline has turned each Enter into 10 by then. They
// are read as typed, and what follows the last key the program uses is left
// for the next reader (`veldanor; read x`).
TEST_F(ProgramEndToEnd, KeysTypedWhileTheShellIsBusyAreReadAsTypedAndTheRestIsLeft) {
  Start(Shell("read go; \"$@\"; echo \"status $?\"; read x; echo \"got [$x]\""));
  // One write: the line discipline holds all of it before the shell's read
  // of the first line returns and the program starts.
  Send("go\r5\r36\r27.5\r\rthe rest\r");
  ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("got [the rest]"); })) << Screen();
  EXPECT_EQ(Row(16), "          Gradi ........ 84");
  EXPECT_EQ(Row(18), "          Secondi(a) ... 52.5");
  EXPECT_EQ(Row(22), "status 0");
  EXPECT_EQ(Row(23), "got [the rest]");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(ProgramEndToEnd, RedoAtTheHoursPromptAndAtTheFinalPrompt) {
  Run();
  Answer(9, kHoursPrompt, "abc");
  // An empty row, "Redo from start", the prompt again.
  ASSERT_TRUE(WaitForInput(12, kHoursPrompt, 26)) << Screen();
  EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "abc");
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), "Redo from start");
  ExpectRowColour(11, kYellow);
  // Blanks inside a number are skipped: 1E385 is too large, and the
  // message comes before "Redo from start".
  Answer(12, kHoursPrompt, "1E38 5");
  ASSERT_TRUE(WaitForInput(16, kHoursPrompt, 26)) << Screen();
  EXPECT_EQ(Row(13), "");
  EXPECT_EQ(Row(14), "Overflow");
  EXPECT_EQ(Row(15), "Redo from start");
  Answer(16, kHoursPrompt, "5");
  Answer(17, kMinutesPrompt, "36");
  Answer(18, kSecondsPrompt, "27.5");
  // Seven rows more than the typical run: the final prompt would be on row
  // 28, so the text area has scrolled four rows (the title is gone) and the
  // status row is still empty.
  ASSERT_TRUE(WaitForInput(24, kFinishPrompt, 48)) << Screen();
  EXPECT_EQ(Row(3), kTimeHeading);
  EXPECT_EQ(Row(5), std::string(kHoursPrompt) + "abc");
  EXPECT_EQ(Row(19), "          Gradi ........ 84");
  EXPECT_FALSE(terminal().Contains(kTitle));
  Send("1,2\r");  // a comma after the number
  ASSERT_TRUE(WaitUntil([&] { return Row(24) == kFinishPrompt && Row(23) == "Redo from start"; }))
      << Screen();
  EXPECT_EQ(Row(21), kFinishPrompt + std::string("1,2"));
  ExpectRowColour(23, kLightRed);
  Send("\r");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Cursor(), (std::pair{24, 1}));
  ExpectCookedMode();
}

TEST_F(ProgramEndToEnd, LongEntryWrapsAndLaterRowsMoveDown) {
  Run();
  const std::string entry = std::string(60, '0') + "5";  // 25 + 61 columns
  Answer(9, kHoursPrompt, entry);
  ASSERT_TRUE(WaitForInput(11, kMinutesPrompt, 26)) << Screen();
  EXPECT_EQ(Row(9), std::string(kHoursPrompt) + std::string(55, '0'));
  EXPECT_EQ(Row(10), std::string(5, '0') + "5");
  Send("0\r0\r");
  ASSERT_TRUE(WaitForInput(22, kFinishPrompt, 48)) << Screen();
  EXPECT_EQ(Row(17), "          Gradi ........ 75");
  Send("\r");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Cursor(), (std::pair{23, 1}));
}

// hours = 1E38 passes the line input but not the scaling: the report comes
// after the empty rows, in the cells' own colour, then the exit prompt.
TEST_F(ProgramEndToEnd, OverflowReportExitPromptAndDiscardedKeys) {
  Run();
  Answer(9, kHoursPrompt, "1E38");
  Answer(10, kMinutesPrompt, "0");
  // The third answer and keys typed straight after it, before the prompt's
  // pause is over: those keys must not end the program.
  ASSERT_TRUE(WaitForInput(11, kSecondsPrompt, 26)) << Screen();
  Send("0\rxyz");
  ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("Hit any key to return to system"); }))
      << Screen();
  // The cursor was on row 14 after the empty rows; the report's line end
  // comes first.
  EXPECT_EQ(Row(14), "");
  EXPECT_EQ(Row(15), "Overflow in module VELDANOR at address 0001:00F0");
  ExpectRowColour(15, kLightGrey);
  EXPECT_EQ(Row(17), "Hit any key to return to system");
  ExpectRowColour(17, kLightGrey);
  // Waiting for the key past the pause: the keys typed early were discarded.
  ASSERT_TRUE(WaitForTheExitPromptsKeyWait(17)) << Screen();
  EXPECT_FALSE(session().exited());
  Send("q");
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(Cursor(), (std::pair{18, 1}));
  // The key was not echoed.
  EXPECT_EQ(Row(18), "");
  ExpectCursorPutBack();
  ExpectCookedMode();
}

// Memory that runs out after start-up (a 1000 x 1000 terminal and a small
// address-space limit: the display's first full drawing needs more than
// the start-up reserved) ends the run as the start-up failure "Out of
// memory" with status 1 and the terminal put back, never with an abort.
// The limits step through the whole range from a failure at start-up to a
// run with room to spare.
TEST_F(ProgramEndToEnd, MemoryRunningOutIsOutOfMemoryAtAnyPoint) {
  if (kSanitized || RunsUnderEmulator()) {
    GTEST_SKIP() << "the sanitizers and an emulator need more address space than any limit here";
  }
  int failures = 0, completed = 0;
  for (int megabytes = 4; megabytes <= 24; megabytes += 2) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    ProgramOptions options =
        Shell("ulimit -v " + std::to_string(megabytes * 1024) + "; exec \"$@\"");
    options.rows = 1000;
    options.cols = 1000;
    Start(options);
    Send(kTypicalRunKeys);
    ASSERT_TRUE(session().WaitForExit(std::chrono::seconds(20)));
    if (session().exit_code() == 127) continue;  // too little to load the program at all
    EXPECT_EQ(session().stderr_text(), "");
    if (terminal().Contains("Out of memory")) {
      EXPECT_EQ(session().exit_code(), 1);
      ++failures;
    } else {
      EXPECT_EQ(session().exit_code(), 0) << "signal " << session().term_signal();
      EXPECT_EQ(Row(16), "          Gradi ........ 84");
      ++completed;
    }
    ExpectCookedMode();
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(completed, 0);
}

// Standard output to a file and the keys typed at the terminal: the file
// gets the stream form, byte for byte as with the keys from a pipe; the
// terminal shows the typed lines as they are edited, and nothing of the
// dialogue's texts, which are in the file.
TEST_F(ProgramEndToEnd, StandardOutputToAFileWithTheKeysAtTheTerminal) {
  const RedirectedRun redirected = RunRedirected(kTypicalRunKeys, {});
  ASSERT_EQ(redirected.status, 0);
  const std::string out = TempPath("typical.out");
  Run({}, "", out);
  for (const char* line : {"5", "36", "27.5", ""}) {
    Send(line);
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains(line); })) << Screen();
    Send("\r");
  }
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadFile(out), redirected.output);
  EXPECT_TRUE(terminal().Contains("27.5")) << Screen();
  EXPECT_FALSE(terminal().Contains("Ore")) << Screen();
  EXPECT_FALSE(terminal().Contains("Gradi")) << Screen();
  ExpectCookedMode();
}

TEST_F(ProgramEndToEnd, OverflowWithStandardOutputToAFile) {
  const std::string out = TempPath("overflow.out");
  Run({}, "", out);
  // The typed lines are echoed on the terminal; the report is in the file.
  Send("1E38\r0\r0\r");
  EXPECT_EQ(ExitCode(), 1);
  const std::string written = ReadFile(out);
  EXPECT_NE(written.find("\r\nOverflow in module VELDANOR at address 0001:00F0\r\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("Hit any key"), std::string::npos);
  EXPECT_FALSE(terminal().Contains("Hit any key"));
  ExpectCookedMode();
}

TEST_F(ProgramEndToEnd, CtrlCAndSigintAtTheHoursAndFinalPrompts) {
  const struct {
    bool at_final_prompt;
    bool by_signal;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at_final_prompt ? "final prompt" : "hours prompt") +
                 (c.by_signal ? ", SIGINT" : ", Ctrl-C"));
    Run();
    int row = 9;
    std::string prompt = kHoursPrompt;
    int column = 26;
    if (c.at_final_prompt) {
      Send(kTypicalRun);
      row = 21;
      prompt = kFinishPrompt;
      column = 48;
    }
    ASSERT_TRUE(WaitForInput(row, prompt, column)) << Screen();
    Send("12");
    ASSERT_TRUE(WaitForInput(row, prompt + "12", column + 2)) << Screen();
    if (c.by_signal) {
      kill(session().pid(), SIGINT);
    } else {
      Send("\x03");
    }
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("Hit any key to return to system"); }))
        << Screen();
    EXPECT_EQ(Row(row), prompt + "12*Break*");
    EXPECT_EQ(Row(row + 1), "Hit any key to return to system");
    ASSERT_TRUE(WaitForTheExitPromptsKeyWait(row + 1)) << Screen();
    Send("\x03");  // Ctrl-C counts as the key
    EXPECT_EQ(ExitCode(), 1);
    ExpectCookedMode();
  }
}

// A SIGINT ignored when the program starts (`trap '' INT` in the shell that
// starts it) stays ignored, by the keyboard's break too.
TEST_F(ProgramEndToEnd, InterruptIgnoredAtStartStaysIgnored) {
  StartForKeys(Shell("trap '' INT; exec \"$@\""));
  ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
  kill(session().pid(), SIGINT);
  Send(kTypicalRunKeys);
  EXPECT_EQ(ExitCode(), 0) << Screen();
  EXPECT_FALSE(terminal().Contains("*Break*"));
  EXPECT_EQ(Row(16), "          Gradi ........ 84");
}

TEST_F(ProgramEndToEnd, StandardInputEndingEarlyIsReportedWithoutPrompt) {
  const std::string in = WriteFile("early.in", "5\r36\r");
  Run({}, in);
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "5");
  EXPECT_EQ(Row(10), std::string(kMinutesPrompt) + "36");
  EXPECT_EQ(Row(11), Trimmed(kSecondsPrompt));
  EXPECT_EQ(Row(12), "Input past end of file in module VELDANOR at address 0001:00C0") << Screen();
  EXPECT_FALSE(terminal().Contains("Hit any key"));
  ExpectCookedMode();
}

// Standard input that cannot be read (a directory), the screen on the
// terminal: the report as for input that has ended, and on standard error
// the reason.
TEST_F(ProgramEndToEnd, StandardInputThatFailsToReadIsReportedWithItsError) {
  Run({}, "/tmp");
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(Row(9), Trimmed(kHoursPrompt));
  EXPECT_EQ(Row(10), "Input past end of file in module VELDANOR at address 0001:00A0") << Screen();
  EXPECT_EQ(session().stderr_text(), "veldanor: read error: Is a directory\n");
  ExpectCookedMode();
}

// NO87 is echoed with CR LF to standard output before anything else, with
// the blanks after "=" skipped; blanks alone and the lower-case name echo
// nothing.
TEST_F(ProgramEndToEnd, No87Echo) {
  const struct {
    std::string entry;
    std::string echo;  // empty: nothing echoed
  } cases[] = {
      // The terminal's line discipline adds its own CR before the LF: the
      // program is not in raw mode yet.
      {"NO87=  Software arithmetic ", "Software arithmetic \r\r\n"},
      {"NO87=   ", ""},
      {"no87=lower", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Run({c.entry});
    ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
    const std::string& output = session().output();
    if (c.echo.empty()) {
      // The first bytes are the program's own: the questions for the
      // cursor style and position.
      EXPECT_EQ(output.substr(0, 2), "\x1bP");
    } else {
      EXPECT_EQ(output.substr(0, c.echo.size()), c.echo);
    }
    Send("2.5\r0\r0\r\r");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Row(16), "          Gradi ........ 37.5");
  }
}

// A NO87 text with control characters in it does not act on the terminal
// (here: the alternate screen, a window title, a cursor movement, the C1
// form of CSI as a raw byte and encoded in UTF-8): every one is shown, in
// caret notation. A control byte's action would show in what the terminal
// receives, which otherwise holds only the program's own sequences, none of
// them these. Redirected standard output keeps the exact bytes.
TEST_F(ProgramEndToEnd, No87TextDoesNotActOnTheTerminal) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"\x1b[?1049h", "^[[?1049h"},
      {"\x1b]0;evil\x07 title \x1b]2;evil\x1b\\", "^[]0;evil^G title ^[]2;evil^[\\"},
      {"a\tb\bc\rd\ne\x7f", "a^Ib^Hc^Md^Je^?"},
      {"\x9b?1049h \xc2\x9b?1049h", "M-^[?1049h M-^[?1049h"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
  };
  for (const char* term : {"TERM=xterm-256color", "TERM=dumb"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(term) + " " + ::testing::PrintToString(c.text));
      Run({term, "LC_ALL=C.UTF-8", "NO87=" + c.text});
      ASSERT_TRUE(WaitUntil([&] { return session().output().find("Ore") != std::string::npos; }))
          << Screen();
      // The terminal is not in raw mode yet: its output processing adds a
      // CR before the LF.
      const std::string echo = c.shown + "\r\r\n";
      EXPECT_EQ(session().output().substr(0, echo.size()), echo);
      if (c.shown != c.text) {
        EXPECT_EQ(session().output().find(c.text), std::string::npos);
      }
      Send(kTypicalRunKeys);
      EXPECT_EQ(ExitCode(), 0);
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE("redirected " + ::testing::PrintToString(c.text));
    const RedirectedRun run =
        RunRedirected(kTypicalRunKeys, {"TERM=xterm-256color", "NO87=" + c.text});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, c.text.size() + 2), c.text + "\r\n");
  }
}

TEST_F(ProgramEndToEnd, SigtermWhileWaitingPutsTheTerminalBack) {
  Run();
  ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
  Send(kIns);  // insert mode: block cursor
  ASSERT_TRUE(WaitUntil([&] { return terminal().cursor_shape() == TermCursorShape::Block; }));
  kill(session().pid(), SIGTERM);
  ASSERT_TRUE(session().WaitForExit());
  EXPECT_EQ(session().term_signal(), SIGTERM);  // a shell reports 143
  ExpectCursorPutBack();
  ExpectCookedMode();
  // Default colours and no scroll region: text written now to the last row
  // and a line feed scroll the whole screen, the title with it.
  VirtualTerminal& view = session().terminal();
  const std::string title_row = view.RowText(4);
  view.Feed("\x1b[25;1Hplain\n");
  EXPECT_EQ(view.RowText(3), title_row);
  EXPECT_EQ(view.RowText(24), "plain");
  EXPECT_EQ(view.Cell(24, 1).fg, kDefaultColor);
  EXPECT_EQ(view.Cell(24, 1).bg, kDefaultColor);
}

// Any signal whose default action ends the process ends it with the
// terminal back, not only the usual three.
TEST_F(ProgramEndToEnd, EndingSignalsEndWithTheTerminalBack) {
  const rlimit no_core_files = {0, 0};  // SIGQUIT would leave one behind
  setrlimit(RLIMIT_CORE, &no_core_files);
  std::vector<int> signals = {SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU};
#ifdef VELDANOR_HAVE_SIGRTMIN  // unless built without the real-time signals
  signals.push_back(SIGRTMIN);
#endif
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    Run();
    ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
    kill(session().pid(), signal_number);
    ASSERT_TRUE(session().WaitForExit());
    EXPECT_EQ(session().term_signal(), signal_number);
    ExpectCookedMode();
  }
}

// A crash signal (here sent from outside) puts the terminal back before the
// process dies; in a sanitized build the sanitizer may end it its own way.
TEST_F(ProgramEndToEnd, CrashSignalsEndWithTheTerminalBack) {
  const rlimit no_core_files = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core_files);
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(signal_number);
    Run();
    ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
    kill(session().pid(), signal_number);
    ASSERT_TRUE(session().WaitForExit());
    if (!kSanitized) {
      EXPECT_EQ(session().term_signal(), signal_number);
    }
    EXPECT_NE(session().exit_code(), 0);
    ExpectCursorPutBack();
    ExpectCookedMode();
  }
}

// Keys from a pipe that never ends and the screen on the terminal: the
// terminal keeps its signal keys (only echo and output processing are off),
// so Ctrl+C and Ctrl+\ typed there act on the job as SIGINT and SIGQUIT
// sent from outside do: the program ends by the signal with the terminal
// back.
TEST_F(ProgramEndToEnd, InterruptKeysAndSignalsWithStandardInputFromAPipe) {
  const rlimit no_core_files = {0, 0};  // SIGQUIT would leave one behind
  setrlimit(RLIMIT_CORE, &no_core_files);
  const struct {
    const char* name;
    const char* keys;  // typed at the terminal; nullptr: the signal is sent
    int signal_number;
  } cases[] = {
      {"Ctrl+C", "\x03", SIGINT},
      {"Ctrl+\\", "\x1c", SIGQUIT},
      {"SIGINT", nullptr, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fifo;
    const int writer = KeysPipe(fifo);
    ASSERT_GE(writer, 0);
    Run({}, fifo);
    ASSERT_TRUE(WaitForInput(9, kHoursPrompt, 26)) << Screen();
    const termios during = session().CurrentTermios();
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_NE(during.c_lflag & ICANON, 0u);
    if (c.keys != nullptr) {
      Send(c.keys);
    } else {
      kill(session().pid(), c.signal_number);
    }
    ASSERT_TRUE(session().WaitForExit());
    EXPECT_EQ(session().term_signal(), c.signal_number);
    ExpectCursorPutBack();
    ExpectCookedMode();
    EXPECT_EQ(session().termios_after_exit().c_lflag, session().termios_at_start().c_lflag);
    EXPECT_EQ(session().termios_after_exit().c_oflag, session().termios_at_start().c_oflag);
    close(writer);
  }
}

// SIGCONT (after another program changed the terminal's settings) and
// SIGWINCH repaint the whole screen from the model, whether the keys come
// from the terminal or from a pipe; so does SIGTSTP where the stop
// cannot happen (here the program leads its own session, as under
// `setsid -c` or `tmux new`): the terminal is put back, taken again at once,
// and the keys work on.
TEST_F(ProgramEndToEnd, ResumeResizeAndAStopThatCannotHappenRepaintFromTheModel) {
  for (const bool keys_from_pipe : {false, true}) {
    for (const int signal_number : {SIGCONT, SIGWINCH, SIGTSTP}) {
      SCOPED_TRACE(std::string(keys_from_pipe ? "keys from a pipe, " : "keys from the terminal, ") +
                   strsignal(signal_number));
      int writer = -1;
      std::string fifo;
      if (keys_from_pipe) {
        writer = KeysPipe(fifo);
        ASSERT_GE(writer, 0);
      }
      const termios before = [&] {
        Run({}, fifo);
        return session().termios_at_start();
      }();
      Type(writer, "5\r");
      // From a pipe a typed character waits in its batch; the terminal's is
      // shown at once.
      const std::string shown = keys_from_pipe ? "" : "3";
      ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
      if (!keys_from_pipe) {
        Type(writer, "3");
        ASSERT_TRUE(WaitForInput(10, std::string(kMinutesPrompt) + "3", 27)) << Screen();
      }
      const termios during = session().CurrentTermios();
      session().terminal().Feed("\x1b[0m\x1b[2J");  // something else drew over it
      ASSERT_EQ(Row(4), "");
      // and, for the continue, left its own settings, as a shell does.
      if (signal_number == SIGCONT) session().SetTermios(before);
      kill(session().pid(), signal_number);
      ASSERT_TRUE(WaitUntil([&] { return Row(4) == kTitle; })) << Screen();
      ASSERT_TRUE(WaitForInput(10, kMinutesPrompt + shown, 26 + static_cast<int>(shown.size())))
          << Screen();
      ExpectRowColour(4, kYellow);
      EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "5");
      // The run's settings are in force again.
      const termios again = session().CurrentTermios();
      EXPECT_EQ(again.c_lflag, during.c_lflag);
      EXPECT_NE(again.c_lflag, before.c_lflag);
      Type(writer, keys_from_pipe ? "36\r27.5\r\r" : "6\r27.5\r\r");
      EXPECT_EQ(ExitCode(), 0);
      EXPECT_EQ(Row(16), "          Gradi ........ 84");
      ExpectCookedMode();
      if (writer >= 0) close(writer);
    }
  }
}

// Stops and continues that leave the terminal as the program had it (the
// processor's time rationed by SIGSTOP and SIGCONT, a continue sent to a
// running process) write nothing to it: the screen there is still the
// program's. The next key is echoed as ever, and the run goes on.
TEST_F(ProgramEndToEnd, AContinueThatFindsTheTerminalUnchangedWritesNothing) {
  for (const bool keys_from_pipe : {false, true}) {
    SCOPED_TRACE(keys_from_pipe ? "keys from a pipe" : "keys from the terminal");
    int writer = -1;
    std::string fifo;
    if (keys_from_pipe) {
      writer = KeysPipe(fifo);
      ASSERT_GE(writer, 0);
    }
    Run({}, fifo);
    Type(writer, "5\r");
    ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
    const std::size_t before = session().output().size();
    for (int i = 0; i < 20; ++i) {
      kill(session().pid(), SIGSTOP);
      kill(session().pid(), SIGCONT);
      kill(session().pid(), SIGCONT);
    }
    // The continues have all been taken once the key after them is read.
    Type(writer, keys_from_pipe ? "36\r" : "3");
    if (keys_from_pipe) {
      ASSERT_TRUE(WaitForInput(11, kSecondsPrompt, 26)) << Screen();
    } else {
      ASSERT_TRUE(WaitForInput(10, std::string(kMinutesPrompt) + "3", 27)) << Screen();
    }
    // The echo of a digit, or the two lines of a pipe's batch: a few dozen
    // bytes, where a repaint is thousands.
    EXPECT_LT(session().output().size() - before, 200u)
        << ::testing::PrintToString(session().output().substr(before, 400));
    Type(writer, keys_from_pipe ? "27.5\r\r" : "6\r27.5\r\r");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Row(16), "          Gradi ........ 84");
    if (writer >= 0) close(writer);
  }
}

// A real stop and `fg` under a shell with job control: with the keys from a
// pipe, Ctrl+Z typed at the terminal stops the job (its signal keys are
// on); with the keys from the terminal, Ctrl+Z is a character, and SIGTSTP
// sent to the job stops it. Either way the terminal is the shell's while the
// job is stopped ("[stopped]" and its prompt are shown, its line is read in
// cooked mode), and after `fg` the screen is drawn again from the model, the
// shell's lines gone, and the next echo lands where it belongs.
TEST_F(ProgramEndToEnd, StopAndForegroundUnderAShellRepaintWhateverTheKeys) {
  for (const bool keys_from_pipe : {true, false}) {
    SCOPED_TRACE(keys_from_pipe ? "keys from a pipe" : "keys from the terminal");
    std::string fifo;
    int writer = -1;
    ProgramOptions options;
    options.path = DriverPath("job_shell");
    if (keys_from_pipe) {
      writer = KeysPipe(fifo);
      ASSERT_GE(writer, 0);
      options.args = {"--keys", fifo};
    }
    for (const std::string& word : ProgramCommand(ProgramPath())) options.args.push_back(word);
    if (keys_from_pipe) {
      Start(options);
    } else {
      StartForKeys(options);
    }
    Type(writer, "5\r");
    ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
    if (keys_from_pipe) {
      Send("\x1a");
    } else {
      kill(-session().ForegroundProcessGroup(), SIGTSTP);
    }
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("[stopped]"); })) << Screen();
    ASSERT_TRUE(WaitUntil([&] { return (session().CurrentTermios().c_lflag & ICANON) != 0; }));
    Send("fg\r");
    ASSERT_TRUE(WaitUntil([&] { return !terminal().Contains("[stopped]"); })) << Screen();
    ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
    EXPECT_EQ(Row(4), kTitle);
    EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "5");
    Type(writer, "36\r27.5\r\r");
    EXPECT_EQ(ExitCode(), 0) << Screen();
    EXPECT_EQ(Row(10), std::string(kMinutesPrompt) + "36");
    EXPECT_EQ(Row(16), "          Gradi ........ 84");
    EXPECT_FALSE(terminal().Contains("fg"));
    ExpectCookedMode();
    if (writer >= 0) close(writer);
  }
}

// Every signal that stops the job, not only SIGTSTP, finds the terminal put
// back for the shell (its settings, autowrap, no scroll region, the cursor);
// `bg` leaves it the shell's, and after `fg` the screen is drawn again from
// the model.
TEST_F(ProgramEndToEnd, EveryStopSignalPutsTheTerminalBackAndFgRepaints) {
  for (const int signal_number : {SIGTSTP, SIGTTOU, SIGTTIN}) {
    SCOPED_TRACE(strsignal(signal_number));
    ProgramOptions options;
    options.path = DriverPath("job_shell");
    for (const std::string& word : ProgramCommand(ProgramPath())) options.args.push_back(word);
    PtySession& s = Start(options);
    // The terminal's answers to the start-up questions are held until the
    // job is back in the foreground: none can be on its way at the stop, to
    // land in the shell's line.
    AnswerLink link(s, {.held = true});
    ASSERT_TRUE(s.WaitForRawMode());
    Send("5\r");
    ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
    kill(-session().ForegroundProcessGroup(), signal_number);
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("[stopped]"); })) << Screen();
    EXPECT_EQ(PutBackProblemsWhileStopped(session()), "");
    // Continued in the background, it stops again at its first touch of the
    // terminal, which stays the shell's: nothing of the program reaches it.
    const std::size_t before_bg = session().output().size();
    Send("bg\r");
    ASSERT_TRUE(WaitUntil([&] {
      return session().output().find("[stopped]", before_bg) != std::string::npos;
    })) << Screen();
    EXPECT_EQ(session().output().find('\x1b', before_bg), std::string::npos);
    Send("fg\r");
    ASSERT_TRUE(WaitForInput(10, kMinutesPrompt, 26)) << Screen();
    EXPECT_EQ(Row(4), kTitle);
    EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "5");
    link.Release();
    Send("36\r27.5\r\r");
    EXPECT_EQ(ExitCode(), 0) << Screen();
    EXPECT_EQ(Row(16), "          Gradi ........ 84");
    ExpectCookedMode();
  }
}

}  // namespace
}  // namespace veldanor::testkit
