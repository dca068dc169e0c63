// The program at the terminals it meets: each family of TERM gets only the
// sequences it has, the Linux console's lack of SU, a dumb terminal, the
// cursor style put back, the terminal's answers arriving late or never, a
// terminal made smaller during the run, one that stalls, non-UTF-8 locales,
// and the bytes each edit costs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/dialogue_script.h"
#include "harness/program_command.h"
#include "harness/redirected_run.h"
#include "harness/vterm_harness.h"
#include "terminal/code_page_437.h"

namespace veldanor::testkit {
namespace {

// Every cell and the cursor of a terminal, to compare two runs.
struct Snapshot {
  int rows = 0, cols = 0;
  std::vector<TermCell> cells;
  std::pair<int, int> cursor;
  const TermCell& Cell(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * cols + column - 1)];
  }
};

Snapshot Take(const VirtualTerminal& term) {
  Snapshot s;
  s.rows = term.rows();
  s.cols = term.cols();
  for (int r = 1; r <= s.rows; ++r) {
    for (int c = 1; c <= s.cols; ++c) s.cells.push_back(term.Cell(r, c));
  }
  s.cursor = {term.cursor_row(), term.cursor_column()};
  return s;
}

bool SameCell(const TermCell& a, const TermCell& b, bool colours = true) {
  return a.character == b.character &&
         (!colours || (a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.bold == b.bold));
}

// The terminal shows `expected` from (top, 1) on, rows cut at its own width.
bool ShowsWindow(const VirtualTerminal& term, const Snapshot& expected, int top) {
  for (int r = 1; r <= term.rows(); ++r) {
    for (int c = 1; c <= term.cols(); ++c) {
      if (!SameCell(term.Cell(r, c), expected.Cell(top + r - 1, c))) return false;
    }
  }
  return true;
}

class TerminalE2eTest : public VtermTest {
 protected:
  static ProgramOptions Program() {
    ProgramOptions options;
    options.path = ProgramPath();
    return options;
  }
  // The program with keys from the terminal, waiting at the hours prompt.
  PtySession& StartAtHoursPrompt(std::vector<std::string> env = {}) {
    ProgramOptions options = Program();
    options.env = std::move(env);
    PtySession& s = StartForKeys(options);
    EXPECT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
    return s;
  }
  bool WaitForPrompt(int row, const std::string& text, int column) {
    return WaitUntil([&] {
      return terminal().cursor_visible() && Row(row).starts_with(Trimmed(text)) &&
             Cursor() == std::pair{row, column};
    });
  }
  bool WaitForFinishPrompt() { return WaitForPrompt(kFinishRow, kFinishPrompt, kFinishColumn); }
  // A started session, from raw mode on: the typical run, Enter at its end,
  // the exit.
  void TypicalRunToItsEnd() {
    ASSERT_TRUE(session().WaitForRawMode());
    ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
    Send(kTypicalRun);
    ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
    Send("\r");
    ASSERT_EQ(ExitCode(), 0);
  }
};

// ---- Families ---------------------------------------------------------------

// Redo lines at the hours prompt, one at a time, until the text area has
// scrolled many times: on a terminal that ignores SU (as the Linux console
// does) the screen is the same as on one that has everything.
TEST_F(TerminalE2eTest, TextAreaScrollsOnATerminalWithoutSu) {
  auto run = [&](const char* term, const char* ignored) {
    ProgramOptions options = Program();
    options.env = {term};
    PtySession& s = Start(options);
    s.terminal().IgnoreSequences(ignored);
    EXPECT_TRUE(s.WaitForRawMode());
    EXPECT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
    for (char mark = 'a'; mark <= 'l'; ++mark) {
      const std::string line = std::string("x") + mark;
      Send(line + "\r");
      EXPECT_TRUE(WaitUntil([&] {
        return terminal().Contains(kHoursPrompt + line) && terminal().cursor_visible() &&
               Cursor().second == 26 && Row(Cursor().first) == Trimmed(kHoursPrompt);
      })) << Describe(terminal());
    }
    return Take(terminal());
  };
  const Snapshot everything = run("TERM=xterm-256color", "");
  const Snapshot linux_console = run("TERM=linux", "Sb");
  EXPECT_EQ(everything.cursor.first, 24);  // it did scroll
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_TRUE(SameCell(linux_console.Cell(r, c), everything.Cell(r, c)))
          << r << "," << c << "\n"
          << Describe(terminal());
    }
  }
  EXPECT_EQ(linux_console.cursor, everything.cursor);
}

// Each family gets only the sequences it has, and every family shows the
// same text as xterm does.
TEST_F(TerminalE2eTest, EachFamilyGetsOnlyWhatItHas) {
  enum Rule { No, Yes, Any };
  // REP nowhere; the erases of a row or of cells only where they leave
  // blanks in the colours set, or colours are not shown; ECH not to the
  // VT100, which lacks it.
  const struct Family {
    const char* term;
    Rule cursor_shape, style_question, erase_in_row, erase_characters, linux_cursor, visibility,
        colours;
  } families[] = {
      {"xterm-256color", Yes, Yes, Any, Any, No, Yes, Yes},
      {"rxvt-unicode-256color", Yes, No, Any, Any, No, Yes, Yes},
      {"st-256color", Yes, No, Any, Any, No, Yes, Yes},
      {"linux", No, No, Any, Any, Yes, Yes, Yes},
      {"tmux-256color", Yes, No, Any, Any, No, Yes, Yes},
      {"screen-256color", No, No, No, No, No, Yes, Yes},
      {"vt220", No, No, Any, Any, No, Yes, No},
      {"vt100", No, No, Any, No, No, No, No},
  };
  const std::regex cursor_shape("\x1b\\[[0-9]* q");
  const std::regex style_question("\x1bP");
  const std::regex repeat("\x1b\\[[0-9]*b");
  const std::regex erase_characters("\x1b\\[[0-9]*X");
  const std::regex erase_in_row("\x1b\\[K");
  const std::regex linux_cursor("\x1b\\[\\?[0-9]+c");
  const std::regex visibility("\x1b\\[\\?25[lh]");
  const std::regex colours("\x1b\\[([0-9]*;)*(3[0-7]|4[0-7]|9[0-7])(;[0-9]*)*m");
  std::string xterm_text;
  for (const Family& family : families) {
    SCOPED_TRACE(family.term);
    ProgramOptions options = Program();
    options.env = {std::string("TERM=") + family.term};
    StartForKeys(options);
    ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
    Send(std::string("5\r") + kIns + "36\r27.5\r");  // Ins: the insert-mode cursor too
    ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
    const std::string text = Screen();
    Send("\r");
    EXPECT_EQ(ExitCode(), 0);
    const std::string& output = session().output();
    auto check = [&](const char* what, const std::regex& pattern, Rule rule) {
      if (rule == Any) return;
      EXPECT_EQ(std::regex_search(output, pattern), rule == Yes) << what;
    };
    check("DECSCUSR", cursor_shape, family.cursor_shape);
    check("DECRQSS", style_question, family.style_question);
    check("REP", repeat, No);
    check("EL", erase_in_row, family.erase_in_row);
    check("ECH", erase_characters, family.erase_characters);
    check("Linux cursor", linux_cursor, family.linux_cursor);
    check("DECTCEM", visibility, family.visibility);
    check("colours", colours, family.colours);
    if (xterm_text.empty()) xterm_text = text;
    EXPECT_EQ(text, xterm_text);
  }
}

// ---- Terminals that ignore REP -----------------------------------------------

// What a user does, up to the moment the screen is compared.
enum class Scene {
  TypicalRun,  // 5, 36, 27.5: the finish prompt
  EditedLine,  // 12345678901234 at the hours prompt, Esc, 5
  Paste,       // 1000000000000000 pasted at the hours prompt
  Repaint,     // the typical run, the screen wiped and its settings changed, SIGCONT: drawn again
};

constexpr Scene kScenes[] = {Scene::TypicalRun, Scene::EditedLine, Scene::Paste, Scene::Repaint};

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::TypicalRun: return "typical run";
    case Scene::EditedLine: return "edited line";
    case Scene::Paste: return "paste";
    case Scene::Repaint: return "repaint";
  }
  return "";
}

// Fills every cell with '#', as another program could have left it; with
// autowrap off (as the program has it) each row is written on its own.
std::string Wipe() {
  std::string bytes = "\x1b[0m";
  for (int row = 1; row <= 25; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, '#');
  }
  return bytes;
}

// What an emulator that is not libvterm makes of the same bytes: python3-pyte,
// which ignores REP as rxvt-unicode does. Each row's characters and the
// colours of its cells (pyte names the eight colours, the bright ones as the
// dark ones), and the cursor.
struct PyteScreen {
  std::vector<std::string> rows;    // the characters, trailing blanks removed
  std::vector<std::string> fg, bg;  // a colour digit 0-7 per cell, '-' the default
  std::pair<int, int> cursor{0, 0};
};

constexpr const char* kPyteScript = R"(import sys, pyte
screen = pyte.Screen(80, 25)
pyte.ByteStream(screen).feed(open(sys.argv[1], "rb").read())
names = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
colour = lambda name: str(names.index(name)) if name in names else "-"
print(screen.cursor.y + 1, screen.cursor.x + 1)
for y in range(25):
    line = screen.buffer[y]
    print("".join(line[x].data for x in range(80)).rstrip())
    print("".join(colour(line[x].fg) for x in range(80)))
    print("".join(colour(line[x].bg) for x in range(80)))
)";

// A Python that has pyte ("" when none has): the first python3 on PATH, or
// the system's own.
const std::string& PythonWithPyte() {
  static const std::string python = [] {
    for (std::string candidate : {"python3", "/usr/bin/python3"}) {
      if (std::system((candidate + " -c 'import pyte' >/dev/null 2>&1").c_str()) == 0) {
        return candidate;
      }
    }
    return std::string();
  }();
  return python;
}

class RepE2eTest : public TerminalE2eTest {
 protected:
  // Plays the scene on a terminal of the given TERM, one that ignores REP
  // when told to, and returns what it shows then. bytes: all it was sent,
  // with the wipe of the repaint in its place.
  Snapshot Play(Scene scene, const std::string& term, bool ignores_rep, std::string* bytes,
                bool erase_colour = true) {
    ProgramOptions options = Program();
    options.env = {"TERM=" + term};
    PtySession& s = Start(options);
    if (ignores_rep) s.terminal().IgnoreSequences("b");
    if (!erase_colour) s.terminal().EraseWithoutColour();
    EXPECT_TRUE(s.WaitForRawMode());
    EXPECT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
    const std::string hours = kHoursPrompt;
    std::size_t wiped_at = std::string::npos;
    switch (scene) {
      case Scene::TypicalRun:
        Send(kTypicalRun);
        EXPECT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
        break;
      case Scene::EditedLine:
        Send("12345678901234");
        EXPECT_TRUE(WaitForPrompt(9, hours + "12345678901234", 40)) << Describe(terminal());
        Send("\x1b");
        EXPECT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
        Send("5");
        EXPECT_TRUE(WaitForPrompt(9, hours + "5", 27)) << Describe(terminal());
        break;
      case Scene::Paste:
        Send("1000000000000000");
        EXPECT_TRUE(WaitForPrompt(9, hours + "1000000000000000", 42)) << Describe(terminal());
        break;
      case Scene::Repaint:
        Send(kTypicalRun);
        EXPECT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
        if (!RunsUnderEmulator()) {
          EXPECT_TRUE(s.WaitUntilBlockedInPoll());
        }
        wiped_at = s.output().size();
        s.HandToAnotherProgram(Wipe());
        kill(s.pid(), SIGCONT);
        EXPECT_TRUE(WaitUntil([&] {
          return Screen().find('#') == std::string::npos && Row(kFinishRow) == kFinishPrompt &&
                 Cursor() == std::pair{kFinishRow, kFinishColumn};
        })) << Describe(terminal());
        break;
    }
    // Everything the program wrote by now is on the terminal.
    if (!RunsUnderEmulator()) {
      EXPECT_TRUE(s.WaitUntilBlockedInPoll());
    }
    Snapshot shown = Take(terminal());
    if (bytes != nullptr) {
      *bytes = s.output();
      if (wiped_at != std::string::npos) bytes->insert(wiped_at, Wipe());
    }
    return shown;  // the run ends with its session
  }

  // Every cell and the cursor of `shown` are those of `expected`.
  static ::testing::AssertionResult SameScreen(const Snapshot& shown, const Snapshot& expected) {
    for (int r = 1; r <= expected.rows; ++r) {
      for (int c = 1; c <= expected.cols; ++c) {
        if (!SameCell(shown.Cell(r, c), expected.Cell(r, c))) {
          return ::testing::AssertionFailure() << "cell " << r << "," << c << " differs";
        }
      }
    }
    if (shown.cursor != expected.cursor) {
      return ::testing::AssertionFailure()
             << "cursor at " << shown.cursor.first << "," << shown.cursor.second << ", not "
             << expected.cursor.first << "," << expected.cursor.second;
    }
    return ::testing::AssertionSuccess();
  }

  // What a terminal that honours everything shows of the scene: the model's
  // cells and cursor.
  Snapshot Expected(Scene scene) { return Play(scene, "xterm-256color", false, nullptr); }

  PyteScreen RunPyte(const std::string& bytes) {
    const std::string script = WriteFile("pyte_screen.py", kPyteScript);
    const std::string input = WriteFile("output.bin", bytes);
    const std::string result = TempPath("pyte.txt");
    const std::string command =
        "PYTHONIOENCODING=utf-8 " + PythonWithPyte() + " " + script + " " + input + " > " + result;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream in(ReadFile(result));
    PyteScreen screen;
    in >> screen.cursor.first >> screen.cursor.second;
    std::string line;
    std::getline(in, line);
    for (int row = 1; row <= 25; ++row) {
      std::getline(in, line);
      screen.rows.push_back(line);
      std::getline(in, line);
      screen.fg.push_back(line);
      std::getline(in, line);
      screen.bg.push_back(line);
    }
    return screen;
  }
};

// A terminal that ignores REP shows every cell and the cursor where the model
// has them: an xterm-compatible one, rxvt-unicode, st and tmux. On a
// terminal that ignores REP, REP would leave "press ENTER to finish" at
// column 2, the edited line as "Or5 ..........", the paste as "10". And a
// terminal whose erases leave its own colours (screen may be one) shows the
// model too: no blank is left to an erase there.
TEST_F(RepE2eTest, TerminalsThatIgnoreRepShowTheModel) {
  const struct {
    const char* term;
    bool ignores_rep;
    bool erase_colour;
  } terminals[] = {
      {"xterm-256color", true, true},   {"rxvt-unicode-256color", true, true},
      {"st-256color", false, true},     {"tmux-256color", false, true},
      {"screen-256color", true, false},
  };
  for (Scene scene : kScenes) {
    SCOPED_TRACE(SceneName(scene));
    const Snapshot expected = Expected(scene);
    for (const auto& t : terminals) {
      SCOPED_TRACE(t.term);
      const Snapshot shown = Play(scene, t.term, t.ignores_rep, nullptr, t.erase_colour);
      EXPECT_TRUE(SameScreen(shown, expected)) << Describe(terminal());
    }
  }
}

// The same bytes in a second emulator, one that is not libvterm and ignores
// REP: every character, its colours and the cursor as the model has them.
TEST_F(RepE2eTest, AnotherEmulatorThatIgnoresRepShowsTheModel) {
  if (PythonWithPyte().empty()) GTEST_SKIP() << "python3-pyte is not installed";
  for (Scene scene : kScenes) {
    SCOPED_TRACE(SceneName(scene));
    const Snapshot expected = Expected(scene);
    for (const char* term : {"xterm-256color", "rxvt-unicode-256color"}) {
      SCOPED_TRACE(term);
      std::string bytes;
      Play(scene, term, true, &bytes);
      const PyteScreen shown = RunPyte(bytes);
      ASSERT_EQ(shown.rows.size(), 25u);
      for (int r = 1; r <= 25; ++r) {
        std::string text, fg, bg;
        for (int c = 1; c <= 80; ++c) {
          const TermCell& cell = expected.Cell(r, c);
          text += platform::EncodeUtf8(cell.character);
          fg += cell.fg >= 0 ? static_cast<char>('0' + (cell.fg & 7)) : '-';
          bg += cell.bg >= 0 ? static_cast<char>('0' + (cell.bg & 7)) : '-';
        }
        while (text.ends_with(' ')) text.pop_back();
        EXPECT_EQ(shown.rows[r - 1], text) << "row " << r;
        EXPECT_EQ(shown.fg[r - 1], fg) << "row " << r;
        EXPECT_EQ(shown.bg[r - 1], bg) << "row " << r;
      }
      EXPECT_EQ(shown.cursor, expected.cursor);
    }
  }
}

// ---- The cursor style and the terminal's answers ---------------------------

// A user's steady underline cursor is put back, not the terminal's default.
TEST_F(TerminalE2eTest, CursorStyleOfTheStartIsPutBack) {
  PtySession& s = Start(Program());
  s.terminal().Feed("\x1b[4 q");  // the user's style, before the program starts
  ASSERT_NO_FATAL_FAILURE(TypicalRunToItsEnd());
  EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Underline);
  EXPECT_FALSE(terminal().cursor_blink());
}

// A terminal that never answers: the put-back sets the terminal's default
// style (0).
TEST_F(TerminalE2eTest, CursorStyleOfASilentTerminalIsItsDefault) {
  PtySession& s = Start(Program());
  s.terminal().SetReplySink([](std::string_view) {});
  ASSERT_NO_FATAL_FAILURE(TypicalRunToItsEnd());
  const std::string& output = session().output();
  const std::size_t last_style = output.rfind(" q");
  ASSERT_NE(last_style, std::string::npos);
  EXPECT_EQ(output.substr(last_style - 3, 5), "\x1b[0 q");
}

// The answers of a slow terminal arrive while a line is typed, and a stray
// cursor position report later still: no bell, nothing typed, and the style
// still reaches the put-back.
TEST_F(TerminalE2eTest, LateAnswersAreConsumedSilently) {
  std::string answers;
  PtySession& s = Start(Program());
  s.terminal().Feed("\x1b[2 q");  // steady block
  s.terminal().SetReplySink([&](std::string_view reply) { answers += reply; });
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
  Send("1");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "1", 27));
  ASSERT_FALSE(answers.empty());
  Send(answers);
  Send("2");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "12", 28));
  Send(
      "\x1b[17;42R"
      "3");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "123", 29));
  EXPECT_EQ(Row(9), std::string(kHoursPrompt) + "123");
  EXPECT_EQ(terminal().bells(), 0);
  Send("\r36\r27.5\r");
  ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
  Send("\r");
  ASSERT_EQ(ExitCode(), 0);
  EXPECT_EQ(terminal().bells(), 0);
  EXPECT_EQ(terminal().cursor_shape(), TermCursorShape::Block);
  EXPECT_FALSE(terminal().cursor_blink());
}

// The answers of a slow terminal that come only behind the last key of the
// run (here in the same write as the final Enter) are taken by the program
// at its end: the next program gets what follows them, not the answers.
TEST_F(TerminalE2eTest, AnswersBehindTheLastKeyDoNotReachTheNextProgram) {
  std::string answers;
  // The length shows what the line holds beyond what the terminal shows.
  PtySession& s = Start(Shell("\"$@\"; read x; echo \"got [$x] ${#x}\""));
  s.terminal().SetReplySink([&](std::string_view reply) { answers += reply; });
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
  Send(kTypicalRun);
  ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
  ASSERT_FALSE(answers.empty());
  // (A line for the shell's read ends with LF: it arrives in raw mode,
  // where CR stays CR.)
  Send("\r" + answers + "the rest\n");
  ASSERT_TRUE(WaitUntil([&] { return terminal().Contains("got ["); })) << Describe(terminal());
  EXPECT_TRUE(terminal().Contains("got [the rest] 8")) << Describe(terminal());
  EXPECT_EQ(terminal().bells(), 0);
}

// The first prompt does not wait for a terminal that never answers: when the
// program first waits for anything, the prompt is already on the screen.
TEST_F(TerminalE2eTest, FirstPromptDoesNotWaitForTheTerminal) {
  if (RunsUnderEmulator()) {
    GTEST_SKIP() << "under an emulator the system calls seen are the emulator's own";
  }
  PtySession& s = Start(Program());
  s.terminal().SetReplySink([](std::string_view) {});
  ASSERT_TRUE(s.WaitUntilBlockedInPoll());
  EXPECT_TRUE(s.terminal().Contains(Trimmed(kHoursPrompt))) << Describe(terminal());
}

// TERM=dumb, or no TERM at all: no escape sequence reaches the terminal;
// it gets the stream form of the output (as redirected standard output
// does), and the keys are still read from it, each line typed at its prompt.
TEST_F(TerminalE2eTest, DumbTerminalGetsTheStreamForm) {
  const RedirectedRun redirected = RunRedirected(kTypicalRunKeys, {});
  ASSERT_EQ(redirected.status, 0);
  const struct {
    const char* prompt;
    const char* line;
  } lines[] = {{"Ore .......... ", "5\r"},
               {"Minuti(t) .... ", "36\r"},
               {"Secondi(t) ... ", "27.5\r"},
               {"press ENTER to finish", "\r"}};
  for (const char* term : {"TERM=dumb", "TERM"}) {
    SCOPED_TRACE(term);
    ProgramOptions options = Program();
    options.env = {term};
    PtySession& s = StartForKeys(options);
    for (const auto& line : lines) {
      ASSERT_TRUE(WaitUntil([&] { return s.output().ends_with(line.prompt); })) << s.output();
      s.SendKeys(line.line);
    }
    ASSERT_EQ(ExitCode(), 0);
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
    // The last line end of the run goes out once the terminal is put back,
    // where its own output processing adds a CR before the LF.
    std::string output = s.output();
    if (output.ends_with("\r\r\n")) output.erase(output.size() - 3, 1);
    EXPECT_EQ(output, redirected.output);
  }
}

// A run in the dumb family ends on a line of its own, so that the shell's
// next prompt (or the next output of a line-oriented front end) starts at
// the left: after the break, and after a signal that ends the run at a
// prompt.
TEST_F(TerminalE2eTest, DumbTerminalRunEndsOnALineOfItsOwn) {
  const struct {
    const char* term;
    bool by_signal;
    const char* last_line;
  } cases[] = {
      {"TERM=dumb", false, "          Ore .......... *Break*"},
      {"TERM=vt52", false, "          Ore .......... *Break*"},
      {"TERM", false, "          Ore .......... *Break*"},
      {"TERM=dumb", true, "          Ore .........."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.by_signal ? ", SIGTERM" : ", Ctrl+C"));
    ProgramOptions options = Program();
    options.env = {c.term};
    PtySession& s = StartForKeys(options);
    ASSERT_TRUE(WaitUntil([&] { return s.output().ends_with("Ore .......... "); })) << s.output();
    s.SendKeys("12");
    if (c.by_signal) {
      // The signal comes once the keys are taken, so that none is left in
      // the terminal's queue when the run ends.
      ASSERT_TRUE(s.WaitUntilAllRead()) << s.output();
      kill(s.pid(), SIGTERM);
    } else {
      s.SendKeys("\x03");
    }
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), c.by_signal ? -1 : 1);
    EXPECT_EQ(Row(Cursor().first - 1), c.last_line) << Describe(terminal());
    EXPECT_EQ(Cursor().second, 1) << Describe(terminal());
    EXPECT_EQ(Row(Cursor().first), "");
  }
}

// ---- A terminal smaller than the screen --------------------------------------

// Made smaller at the end of the dialogue, the terminal shows the rows up to
// the prompt, each cut at its right edge; made large again, all of it.
TEST_F(TerminalE2eTest, SmallerTerminalShowsTheCursorsRows) {
  StartAtHoursPrompt();
  Send(kTypicalRun);
  ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
  const Snapshot full = Take(terminal());
  session().Resize(15, 60);
  // The window ends on the prompt's row: rows 7 to 21.
  ASSERT_TRUE(WaitUntil([&] {
    return ShowsWindow(terminal(), full, kFinishRow - 14) &&
           Cursor() == std::pair{15, kFinishColumn};
  })) << Describe(terminal());
  session().Resize(25, 80);
  ASSERT_TRUE(WaitUntil([&] {
    return ShowsWindow(terminal(), full, 1) && Cursor() == full.cursor;
  })) << Describe(terminal());
  Send("\r");
  EXPECT_EQ(ExitCode(), 0);
}

// A line typed on a terminal of 40 x 5 stays in view, and so does its
// cursor; a line longer than the view is cut, its cursor in the last column.
TEST_F(TerminalE2eTest, LineTypedOnASmallTerminal) {
  StartAtHoursPrompt();
  session().Resize(5, 40);
  ASSERT_TRUE(WaitUntil([&] {
    return Row(5) == Trimmed(kHoursPrompt) && Cursor() == std::pair{5, 26};
  })) << Describe(terminal());
  Send("12345");
  ASSERT_TRUE(WaitUntil([&] {
    return Row(5) == std::string(kHoursPrompt) + "12345" && Cursor() == std::pair{5, 31};
  })) << Describe(terminal());
  // The view holds the model's rows 5 to 9: the time heading is its row 3.
  EXPECT_EQ(Row(3), std::string(kTimeHeading).substr(0, 40));
  Send(std::string(20, '6'));
  ASSERT_TRUE(WaitUntil([&] {
    return Row(5) == std::string(kHoursPrompt) + "12345" + std::string(10, '6') &&
           Cursor() == std::pair{5, 40};
  })) << Describe(terminal());
  session().Resize(25, 80);
  ASSERT_TRUE(WaitUntil([&] {
    return Row(9) == std::string(kHoursPrompt) + "12345" + std::string(20, '6') &&
           Cursor() == std::pair{9, 51};
  })) << Describe(terminal());
}

// ---- A terminal that stalls --------------------------------------------------

// The terminal stops taking output, on a descriptor that another program
// left non-blocking, until the program has read the key sent and waits in
// poll for the terminal to take its answer: the typed 5 still appears, the
// rest of the run is drawn where it belongs, and the put-back at the end is
// not lost either.
// The program waits for the stalled terminal (or has ended, at the
// put-back). Under an emulator the system calls seen are the emulator's
// own: a spell longer than the program's own timeouts stands in there.
bool WaitForTheStall(PtySession& s) {
  if (RunsUnderEmulator()) {
    s.WaitUntil([] { return false; }, milliseconds(1300));
    return true;
  }
  return s.WaitUntilIdle() || s.exited();
}

TEST_F(TerminalE2eTest, StalledTerminalMissesNothing) {
  ProgramOptions options = Program();
  options.nonblocking = true;
  PtySession& s = StartForKeys(options);
  ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
  s.SuspendOutput();
  Send("5");
  ASSERT_TRUE(WaitForTheStall(s)) << "the program did not wait for the stalled terminal";
  s.ResumeOutput();
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "5", 27)) << Describe(terminal());
  Send("\r36\r27.5\r");
  ASSERT_TRUE(WaitForFinishPrompt()) << Describe(terminal());
  EXPECT_EQ(Row(16), "          Gradi ........ 84");
  s.SuspendOutput();
  Send("\r");
  // The put-back is short: the terminal's buffer may take it whole while
  // stalled, and the program end without a wait (as under an emulator).
  ASSERT_TRUE(WaitForTheStall(s))
      << "the program neither waited for the stalled terminal nor ended";
  s.ResumeOutput();
  ASSERT_EQ(ExitCode(), 0);
  VirtualTerminal& term = s.terminal();
  EXPECT_TRUE(term.cursor_visible());
  term.Feed("\x1b[3;1H" + std::string(81, 'w'));  // autowrap is on again
  EXPECT_EQ(term.Cell(4, 1).character, U'w');
  EXPECT_EQ(term.Cell(4, 1).fg, kDefaultColor);  // and SGR 0
}

// ---- Bytes per edit ------------------------------------------------------------

// Each editing key costs at most two bytes more than the least a terminal
// can be sent for it.
TEST_F(TerminalE2eTest, EditingKeysCostFewBytes) {
  StartAtHoursPrompt();
  Send("123456789012345");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "123456789012345", 41));
  const struct {
    const char* name;
    const char* key;
    int column;           // where the cursor goes
    std::size_t at_most;  // the least bytes, plus two
  } keys[] = {
      {"Backspace at the end", "\x7f", 40, 3 + 2},  // BS, blank, BS
      {"Left", kLeft, 39, 1 + 2},
      {"Right", kRight, 40, 1 + 2},
      {"Home", kHome, 26, 7},
      {"End", kEnd, 40, 7},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    const std::size_t before = session().output().size();
    Send(k.key);
    ASSERT_TRUE(WaitUntil([&] { return Cursor() == std::pair{9, k.column}; }));
    EXPECT_LE(session().output().size() - before, k.at_most);
  }
}

// ---- Locales -------------------------------------------------------------------

// A locale of another character set, built for the tests.
class LocaleE2eTest : public TerminalE2eTest {
 protected:
  void SetUp() override { locale_dir_ = BuildTestLocale("en_US", "ISO-8859-1"); }
  std::vector<std::string> Latin1() const {
    return {"LOCPATH=" + locale_dir_, "LC_ALL=en_US.ISO-8859-1"};
  }
  std::string locale_dir_;
};

// On a Latin-1 terminal a typed é (byte E9) is code 130 and shows as é;
// DEL, the erase character, is still Backspace.
TEST_F(LocaleE2eTest, Latin1KeysAndGlyphs) {
  ASSERT_FALSE(locale_dir_.empty()) << "localedef could not build en_US.ISO-8859-1";
  ProgramOptions options = Program();
  options.env = Latin1();
  PtySession& s = Start(options);
  s.terminal().UseCharset("ISO-8859-1");
  ASSERT_TRUE(s.WaitForRawMode());
  ASSERT_TRUE(WaitForPrompt(9, kHoursPrompt, 26)) << Describe(terminal());
  Send(
      "1\xe9"
      "2");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "1\u00e92", 29)) << Describe(terminal());
  Send("\x7f\x7f");
  ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "1", 27)) << Describe(terminal());
  EXPECT_EQ(terminal().bells(), 0);
  EXPECT_EQ(s.output().find("\xc3\xa9"), std::string::npos);  // é went out as one byte
}

// The glyph of code 127 types character 127; in the C locale the terminal
// is taken to be UTF-8.
TEST_F(LocaleE2eTest, HouseGlyphAndTheCLocale) {
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    StartAtHoursPrompt({locale});
    Send("1\xe2\x8c\x82\xc3\xa9");
    ASSERT_TRUE(WaitForPrompt(9, std::string(kHoursPrompt) + "1\u2302\u00e9", 29))
        << Describe(terminal());
    EXPECT_EQ(terminal().bells(), 0);
  }
}

}  // namespace
}  // namespace veldanor::testkit
