// The terminal as a peer that the program cannot trust: what it sends that
// is no key (answers, control strings, sequences that name no key, mouse
// reports) never becomes one; its answers to the program's questions come
// at any speed of the link, cut by pauses, behind an Esc, or never, and are
// never left for the next program; keys typed ahead do not keep it from
// being asked; a line-oriented front end's LF ends a line; and a run
// without the descriptors for its wake-up pipe still repaints at once.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/answer_link.h"
#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"

namespace veldanor::testkit {
namespace {

// Waits on the program's system calls, which under an emulator are the
// emulator's own.
#define SKIP_UNDER_AN_EMULATOR()                                                  \
  if (RunsUnderEmulator()) {                                                      \
    GTEST_SKIP() << "under an emulator the system calls seen are the emulator's"; \
  }

class TerminalAnswersTest : public VtermTest {
 protected:
  static ProgramOptions Program() {
    ProgramOptions options;
    options.path = ProgramPath();
    return options;
  }
  // (Rows are compared without their trailing blanks.)
  bool WaitForPrompt(int row, const std::string& text, int column) {
    return WaitUntil([&] {
      return terminal().cursor_visible() && Row(row) == Trimmed(text) &&
             Cursor() == std::pair{row, column};
    });
  }
  bool WaitForHoursPrompt(const std::string& typed = "") {
    return WaitForPrompt(9, kHoursPrompt + typed, 26 + static_cast<int>(typed.size()));
  }
  bool WaitForMinutesPrompt() { return WaitForPrompt(10, kMinutesPrompt, 26); }
  bool WaitForFinishPrompt() { return WaitForPrompt(kFinishRow, kFinishPrompt, kFinishColumn); }
  // Enter at the hours prompt, which keeps `typed`, and the rest of the
  // typical run.
  void EnterTheHoursAndFinish(const std::string& typed) {
    Send("\r");
    ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
    EXPECT_EQ(Row(9), kHoursPrompt + typed);
    FinishTheRun();
  }
  // No bell rang, and the user's steady underline cursor was put back.
  void ExpectNoBellAndTheUsersCursor() {
    EXPECT_EQ(terminal().bells(), 0);
    EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Underline);
    EXPECT_FALSE(terminal().cursor_blink());
  }
  // The rest of the typical run from the minutes prompt on, and its end.
  void FinishTheRun() {
    Send("36\r27.5\r");
    ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
    Send("\r");
    EXPECT_EQ(ExitCode(), 0);
  }
  // The typed ahead or late answers are in: the program waits for a key
  // with nothing held.
  bool WaitUntilSettled(const AnswerLink& link) {
    return WaitUntil([&] { return link.AllDelivered(); }) && session().WaitUntilIdle();
  }
  // The program started on a terminal whose answers go over a link with
  // this timing, in raw mode.
  PtySession& StartWithLink(const AnswerTiming& timing) {
    link_.reset();
    PtySession& s = Start(Program());
    link_ = std::make_unique<AnswerLink>(s, timing);
    EXPECT_TRUE(s.WaitForRawMode());
    return s;
  }
  void TearDown() override {
    link_.reset();  // before the session it answers for
    VtermTest::TearDown();
  }
  std::unique_ptr<AnswerLink> link_;
  // The DECSCUSR style of the put-back: the last one the program sent.
  std::string StylePutBack() const {
    const std::string& output = session_->output();
    const std::size_t at = output.rfind(" q");
    if (at == std::string::npos || at < 3) return "";
    const std::size_t start = output.rfind("\x1b[", at);
    return output.substr(start, at + 2 - start);
  }
};

// ---- Nothing that is not a key becomes a key -------------------------------

// A mode report (the answer to a question some other program asked) and a
// sequence with a '$' that names no key: neither is the break key, and
// nothing of either is typed.
TEST_F(TerminalAnswersTest, SequencesThatNameNoKeyAreNoBreak) {
  StartForKeys(Program());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  Send("1");
  Send("\x1b[?2026;2$y");
  Send("\x1b[9$");
  Send("2");
  ASSERT_TRUE(WaitForHoursPrompt("12")) << Describe(terminal());
  EnterTheHoursAndFinish("12");
  EXPECT_EQ(terminal().bells(), 0);
}

// Control strings and mouse reports among the keys: each is consumed whole,
// its terminator rings no bell, and the keys around it are typed.
TEST_F(TerminalAnswersTest, ControlStringsAndMouseReportsAreDroppedWhole) {
  SKIP_UNDER_AN_EMULATOR();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"OSC ended by BEL", "\x1b]0;title\x07"},
      {"DCS", "\x1bPq#0;2;0;0;0#0~~@@\x1b\\"},
      {"a style answer nobody asked for", "\x1bP1$r2 q\x1b\\"},
      {"APC", "\x1b_hello\x1b\\"},
      {"PM", "\x1b^private message\x1b\\"},
      {"SOS", "\x1bXstart of string\x1b\\"},
      {"a string with an ESC and controls inside", "\x1b]0;a\x1b[A\r\n\x1b\\"},
      {"a string cut by CAN", "\x1b]0;cut\x18"},
      {"X10 mouse report", "\x1b[M !!"},
      {"X10 mouse report, high bytes", "\x1b[M\xe0\xff\xff"},
  };
  StartForKeys(Program());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  std::string typed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Send(c.bytes);
    Send("1");
    typed += "1";
    ASSERT_TRUE(WaitForHoursPrompt(typed)) << Describe(terminal());
  }
  // A string that never ends is dropped once the line is quiet; nothing of
  // it is typed, and the key after the quiet is.
  Send("\x1bP" + std::string(1000, 'A'));
  ASSERT_TRUE(session().WaitUntilIdle());
  Send("2");
  typed += "2";
  ASSERT_TRUE(WaitForHoursPrompt(typed)) << Describe(terminal());
  EXPECT_EQ(terminal().bells(), 0);
  Send("\r");
  ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
  FinishTheRun();
}

// A terminal whose style answer carries an OSC inside: nothing of it goes
// into the line, every entry lands at its own prompt, and the put-back
// carries no byte of the answer (only a style number, here none: the
// terminal's default).
TEST_F(TerminalAnswersTest, AStyleAnswerWithAnOscInsideTypesNothing) {
  SKIP_UNDER_AN_EMULATOR();
  PtySession& s = Start(Program());
  AnswerLink link(s, {.rewrite = [](std::string_view answer) {
                    return answer.starts_with("\x1bP1$r")
                               ? std::string("\x1bP1$r2;1;1\x1b]0;evil\x07 q\x1b\\")
                               : std::string(answer);
                  }});
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  ASSERT_TRUE(WaitUntilSettled(link));
  EXPECT_EQ(Row(9), Trimmed(kHoursPrompt));
  Send("5\r");
  ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
  EXPECT_EQ(Row(9), kHoursPrompt + std::string("5"));
  FinishTheRun();
  EXPECT_EQ(StylePutBack(), "\x1b[0 q");
  EXPECT_EQ(s.output().find("evil"), std::string::npos);
  EXPECT_EQ(terminal().bells(), 0);
}

// ---- Answers at any speed of the link --------------------------------------

// The answers cut by a pause longer than the escape timeout, after ESC,
// after ESC P 1 $ (the style's), after ESC [ 2 (the position report's):
// held until their rest comes, never typed; the user's underline cursor is
// still put back.
TEST_F(TerminalAnswersTest, AnswersCutByAPauseAreHeldUntilTheirRestComes) {
  SKIP_UNDER_AN_EMULATOR();
  const auto is_style = [](std::string_view answer) { return answer.starts_with("\x1bP"); };
  const auto is_position = [](std::string_view answer) { return answer.ends_with("R"); };
  const struct {
    const char* name;
    std::size_t cut_after;
    std::function<bool(std::string_view)> cut;
  } cases[] = {
      {"style after ESC", 1, is_style},
      {"style after ESC P 1 $", 4, is_style},
      {"position after ESC", 1, is_position},
      {"position after ESC [ 2", 3, is_position},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession& s = Start(Program());
    s.terminal().Feed("\x1b[4 q");  // the user's steady underline
    AnswerLink link(s, {.cut_after = c.cut_after, .pause = milliseconds(120), .cut = c.cut});
    ASSERT_TRUE(s.WaitForRawMode());
    ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
    link.Type("1");
    ASSERT_TRUE(WaitUntilSettled(link));
    Send("2");
    ASSERT_TRUE(WaitForHoursPrompt("12")) << Describe(terminal());
    EnterTheHoursAndFinish("12");
    ExpectNoBellAndTheUsersCursor();
  }
}

// An Esc typed 30 ms before a late answer: the Esc clears the line, and the
// answer is taken out after it.
TEST_F(TerminalAnswersTest, AnEscJustBeforeALateAnswerIsKept) {
  SKIP_UNDER_AN_EMULATOR();
  PtySession& s = Start(Program());
  AnswerLink link(s, {.held = true});
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  Send("12");
  ASSERT_TRUE(WaitForHoursPrompt("12")) << Describe(terminal());
  Send("\x1b");
  link.Release(milliseconds(30));
  ASSERT_TRUE(WaitUntilSettled(link));
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  Send("5\r");
  ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
  EXPECT_EQ(Row(9), kHoursPrompt + std::string("5"));
  FinishTheRun();
  EXPECT_EQ(terminal().bells(), 0);
}

// A terminal whose answers take their way over a link.
struct LinkCase {
  const char* name = nullptr;
  AnswerTiming timing;
};

// A typist's pause, longer than any gap within a key's sequence: what the
// program read before it stands through the escape timeout.
constexpr milliseconds kTypistsPause{200};

// 1 2 Esc 5 Enter, the Esc and the 5 a pause apart, while the answers are
// still awaited (a terminal that answers nothing, or a link of 1 s): the Esc
// clears the line and the 5 is typed, never Alt+5; the run accepts 5.
TEST_F(TerminalAnswersTest, AnEscTypedWhileAnswersAreAwaitedIsTheEscKey) {
  SKIP_UNDER_AN_EMULATOR();
  const LinkCase cases[] = {
      {"a silent terminal", {.silent = true}},
      {"answers 1 s late", {.round_trip = milliseconds(1000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession& s = StartWithLink(c.timing);
    ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
    Send("12");
    ASSERT_TRUE(WaitForHoursPrompt("12")) << Describe(terminal());
    Send("\x1b");
    ASSERT_TRUE(s.WaitUntilAllRead());
    s.WaitUntil([] { return false; }, kTypistsPause);
    ASSERT_TRUE(s.WaitUntilBlockedInPoll());
    Send("5");
    ASSERT_TRUE(WaitForHoursPrompt("5")) << Describe(terminal());
    EnterTheHoursAndFinish("5");
    EXPECT_EQ(Row(16), "          Gradi ........ 84");
    EXPECT_EQ(terminal().bells(), 0);
  }
}

// Once the wait for answers has run out on a terminal that never answers
// the device attributes (a silent one, one that answers only the cursor's
// style and position), the first key is an arrow key sent in one write: it
// is one key, the Left that it is, not Esc and "[D" typed.
TEST_F(TerminalAnswersTest, AKeyArrivingWholeAfterTheWaitForAnswersIsOneKey) {
  SKIP_UNDER_AN_EMULATOR();
  const LinkCase cases[] = {
      {"a silent terminal", {.silent = true}},
      {"no device attributes",
       {.rewrite =
            [](std::string_view answer) {
              return answer.ends_with("c") ? std::string() : std::string(answer);
            }}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession& s = StartWithLink(c.timing);
    ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
    // Past the wait for answers, which began before the first screen.
    s.WaitUntil([] { return false; }, milliseconds(1700));
    ASSERT_TRUE(s.WaitUntilIdle());
    Send("\x1b[D5");
    ASSERT_TRUE(WaitForHoursPrompt("5")) << Describe(terminal());
    EnterTheHoursAndFinish("5");
  }
}

// A terminal in 8-bit control mode answers with DCS, CSI and ST as single
// bytes 0x90, 0x9B and 0x9C, and sends its keys so (0x9B D for Left): the
// answers are taken out and recorded (the user's underline cursor is put
// back), the keys are the keys, and nothing of either is typed.
TEST_F(TerminalAnswersTest, AnswersAndKeysInEightBitFormAreReadAsTheirSevenBitForms) {
  SKIP_UNDER_AN_EMULATOR();
  const auto eight_bit = [](std::string_view seven_bit) {
    std::string bytes;
    for (std::size_t i = 0; i < seven_bit.size(); ++i) {
      const char next = i + 1 < seven_bit.size() ? seven_bit[i + 1] : '\0';
      if (seven_bit[i] == '\x1b' && (next == 'P' || next == '[' || next == '\\')) {
        bytes += next == 'P' ? '\x90' : next == '[' ? '\x9b' : '\x9c';
        ++i;
      } else {
        bytes += seven_bit[i];
      }
    }
    return bytes;
  };
  PtySession& s = Start(Program());
  s.terminal().Feed("\x1b[4 q");  // the user's steady underline
  AnswerLink link(s, {.rewrite = eight_bit});
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  ASSERT_TRUE(WaitUntilSettled(link));
  EXPECT_EQ(Row(9), Trimmed(kHoursPrompt));
  Send("1");
  Send(eight_bit(kLeft));
  Send("2");
  // Left over the 1, the 2 typed over it.
  ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt + std::string("2"), 27)) << Describe(terminal());
  EnterTheHoursAndFinish("2");
  ExpectNoBellAndTheUsersCursor();
}

// A run that ends before the answers come, over links of 300 ms and 1 s:
// by its orderly end, by an error report and by the break. The end waits for
// them, so the next program (a shell's read) gets only what is typed for it.
TEST_F(TerminalAnswersTest, LateAnswersNeverReachTheNextProgram) {
  const struct {
    const char* name;
    int round_trip_ms;
    const char* keys;  // typed at the hours prompt
    bool exit_prompt;  // the run ends at "Hit any key to return to system"
  } cases[] = {
      {"orderly end, 300 ms", 300, kTypicalRunKeys, false},
      {"orderly end, 1 s", 1000, kTypicalRunKeys, false},
      {"error report, 1 s", 1000, "1E38\r0\r0\r", true},
      {"break, 1 s", 1000, "12\x03", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length shows what the line holds beyond what the terminal shows.
    PtySession& s = Start(Shell("\"$@\"; echo \"status $?\"; read x; echo \"got [$x] ${#x}\""));
    s.terminal().Feed("\x1b[4 q");
    AnswerLink link(s, {.round_trip = milliseconds(c.round_trip_ms)});
    ASSERT_TRUE(s.WaitForRawMode());
    ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
    Send(c.keys);
    if (c.exit_prompt) {
      ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("Hit any key to return to system"); }))
          << Describe(terminal());
      // Past its pause, waiting for its key: the view is wiped and a resize
      // sent (to the job: the program runs under the shell), and the key
      // wait (only the key wait) repaints the screen.
      s.terminal().Feed("\x1b[2J");
      kill(-s.ForegroundProcessGroup(), SIGWINCH);
      ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("Hit any key to return to system"); }))
          << Describe(terminal());
      Send("x");
    }
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("status "); })) << Describe(terminal());
    ASSERT_TRUE(WaitUntil([&] { return link.AllDelivered(); }));
    // (A line for the shell's read ends with LF: the terminal is cooked
    // again, where CR would be one too, but the answers' bytes would not.)
    Send("the rest\n");
    ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("got ["); })) << Describe(terminal());
    EXPECT_TRUE(terminal().Contains("got [the rest] 8")) << Describe(terminal());
    EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Underline);
  }
}

// Memory that runs out (a 1000 x 1000 terminal and a small address-space
// limit), at start-up or later, ends the run with "Out of memory"; the
// answers to whatever was asked by then are not left for the next program
// either. The limits step from a failure at start-up to a run with room.
TEST_F(TerminalAnswersTest, OutOfMemoryLeavesNoAnswerForTheNextProgram) {
  if (kSanitized || RunsUnderEmulator()) {
    GTEST_SKIP() << "the sanitizers and an emulator need more address space than any limit here";
  }
  bool out_of_memory = false;
  for (int megabytes = 4; megabytes <= 24; megabytes += 2) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    ProgramOptions options =
        Shell("(ulimit -v " + std::to_string(megabytes * 1024) +
              "; exec \"$@\"); echo \"status $?\"; read x; echo \"got [$x] ${#x}\"");
    options.rows = 1000;
    options.cols = 1000;
    PtySession& s = Start(options);
    AnswerLink link(s, {.round_trip = milliseconds(300)});
    // (The output, not the screen, is searched: a screen this large is slow
    // to read.)
    const auto said = [&](const char* text) { return s.output().find(text) != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return said("status ") || said("Ore ...."); }));
    if (!said("status ")) Send(kTypicalRunKeys);
    ASSERT_TRUE(session().WaitUntil([&] { return said("status "); }, std::chrono::seconds(20)));
    out_of_memory = out_of_memory || said("Out of memory");
    ASSERT_TRUE(WaitUntil([&] { return !s.SendsPending(); }));
    Send("the rest\n");
    ASSERT_TRUE(WaitUntil([&] { return said("got ["); }));
    EXPECT_TRUE(said("got [the rest] 8"))
        << ::testing::PrintToString(s.output().substr(s.output().find("status ")));
  }
  EXPECT_TRUE(out_of_memory);
}

// With the whole dialogue typed while the shell is still busy, the terminal
// is asked once the keys are read, and the user's cursor style is put back.
TEST_F(TerminalAnswersTest, KeysTypedAheadStillLetTheTerminalBeAsked) {
  PtySession& s = Start(Shell("printf '\\033[4 q'; read go; \"$@\"; echo \"status $?\""));
  // One write: the line discipline holds all of it before the shell's read
  // of the first line returns and the program starts.
  Send("go\r5\r36\r27.5\r\r");
  ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("status 0"); })) << Describe(terminal());
  EXPECT_EQ(Row(16), "          Gradi ........ 84");
  EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Underline);
  EXPECT_FALSE(terminal().cursor_blink());
  // Nothing is asked of REP, nor is REP sent.
  EXPECT_EQ(s.output().find("\x1b[b"), std::string::npos);
}

// With nothing typed ahead the questions (the cursor style and the device
// attributes, nothing else) go out before the first screen, which starts by
// erasing whatever was on the terminal.
TEST_F(TerminalAnswersTest, TheQuestionsGoOutBeforeTheFirstScreen) {
  PtySession& s = Start(Program());
  s.terminal().Feed("\x1b[2;1Habc\x1b[12;70Hdef");  // left by another program
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  const std::string& output = s.output();
  const std::size_t first_screen = output.find("\x1b[?7l");
  ASSERT_NE(first_screen, std::string::npos);
  EXPECT_EQ(output.substr(0, first_screen).find("\x1bP$q q\x1b\\\x1b[c"), 0u);
  EXPECT_NE(output.find("\x1b[2J", first_screen), std::string::npos);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(12), "");
  Send(kTypicalRun);
  ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
  Send("\r");
  EXPECT_EQ(ExitCode(), 0);
}

// A terminal that answers nothing: the run is not held up at its start,
// and the end of a run that lasted longer than the wait for answers is not
// held up either.
TEST_F(TerminalAnswersTest, ASilentTerminalHoldsNothingUp) {
  PtySession& s = Start(Program());
  AnswerLink link(s, {.silent = true});
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  Send("1\x1b");  // an Esc held while the answers might still come, then given up
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  Send("5\r");
  ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
  FinishTheRun();
  EXPECT_EQ(StylePutBack(), "\x1b[0 q");
}

// ---- Line-oriented front ends ------------------------------------------------

// What they send for Enter: LF (an editor's shell buffer), CR LF and CR NUL
// (a remote login's two forms, a terminal in new-line mode, a script).
const std::string kLineEnds[] = {"\n", "\r\n", std::string("\r\0", 2)};

// TERM=dumb (an editor's shell buffer, a script on a pseudo-terminal, a
// remote login) sends LF, CR LF or CR NUL for Enter: each is one line end,
// typed at its prompt or all at once.
TEST_F(TerminalAnswersTest, LineEndsOfLineOrientedFrontEnds) {
  const RedirectedRun redirected = RunRedirected(kTypicalRunKeys, {});
  ASSERT_EQ(redirected.status, 0);
  const struct {
    const char* prompt;
    const char* line;
  } lines[] = {{"Ore .......... ", "5"},
               {"Minuti(t) .... ", "36"},
               {"Secondi(t) ... ", "27.5"},
               {"press ENTER to finish", ""}};
  for (const std::string& line_end : kLineEnds) {
    for (bool at_once : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(line_end) +
                   (at_once ? " all at once" : " at each prompt"));
      ProgramOptions options = Program();
      options.env = {"TERM=dumb"};
      PtySession& s = StartForKeys(options);
      for (const auto& line : lines) {
        if (!at_once) {
          ASSERT_TRUE(WaitUntil([&] { return s.output().ends_with(line.prompt); })) << s.output();
        }
        s.SendKeys(line.line + line_end);
      }
      ASSERT_EQ(ExitCode(), 0) << s.output();
      std::string output = s.output();
      // The last line end goes out once the terminal is put back, where its
      // own output processing adds a CR before the LF.
      if (output.ends_with("\r\r\n")) output.erase(output.size() - 3, 1);
      EXPECT_EQ(output, redirected.output);
    }
  }
}

// The final Enter's line end is the run's whole: nothing of it (the LF
// after the CR, or the NUL) is left for the shell's next read, which gets
// the line typed for it.
TEST_F(TerminalAnswersTest, NothingOfTheLastLineEndIsLeftForTheNextProgram) {
  for (const std::string& line_end : kLineEnds) {
    SCOPED_TRACE(::testing::PrintToString(line_end));
    ProgramOptions options = Shell("\"$@\"; echo \"status $?\"; read x; echo \"got [$x] ${#x}\"");
    options.env = {"TERM=dumb"};
    PtySession& s = StartForKeys(options);
    for (const char* line : {"5", "36", "27.5", ""}) s.SendKeys(line + line_end);
    const auto said = [&](const char* text) { return s.output().find(text) != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return said("status "); })) << s.output();
    EXPECT_TRUE(said("status 0")) << s.output();
    ASSERT_TRUE(WaitUntil([&] { return (s.CurrentTermios().c_lflag & ICANON) != 0; }));
    Send("the rest\n");
    ASSERT_TRUE(WaitUntil([&] { return said("got ["); })) << s.output();
    EXPECT_TRUE(said("got [the rest] 8")) << s.output();
  }
}

// ---- Without the wake-up pipe ----------------------------------------------

// With too few descriptors for the wake-up pipe, a resize and a resume
// still draw the screen again at once, not at the next key, and nothing
// goes to standard error.
TEST_F(TerminalAnswersTest, ResizeAndResumeRepaintWithoutTheWakeUpPipe) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own (a pipe)";
  }
  PtySession& s = StartForKeys(Shell("ulimit -n 4; exec \"$@\""));
  ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal()) << "\n" << s.stderr_text();
  // The terminal's answers are in first. A continue after another program
  // had the terminal cuts what was held of them, as that program would have
  // read the rest; here nobody reads it, and the rest would be typed.
  ASSERT_TRUE(WaitUntil([&] { return s.output().find("\x1b[c") != std::string::npos; }));
  ASSERT_TRUE(s.WaitUntilAllRead());
  for (int signal_number : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(signal_number);
    // The view wiped: only a repaint brings it back; for the continue, by
    // another program that left its own settings.
    if (signal_number == SIGCONT) {
      s.HandToAnotherProgram("\x1b[2J");
    } else {
      s.terminal().Feed("\x1b[2J");
    }
    ASSERT_EQ(Row(9), "");
    kill(s.pid(), signal_number);
    ASSERT_TRUE(WaitForHoursPrompt()) << Describe(terminal());
  }
  Send("5\r");
  ASSERT_TRUE(WaitForMinutesPrompt()) << Describe(terminal());
  FinishTheRun();
  EXPECT_EQ(s.stderr_text(), "");
}

}  // namespace
}  // namespace veldanor::testkit
