// The Windows program in Wine's console, cell for cell against this build's
// program on a terminal. Each key script is typed into both: this program
// under the pseudo-terminal and libvterm, the Windows one in the console
// that Wine makes of a pseudo-terminal, read back by console_reader (its
// cells with their attributes, the cursor's place and visibility). After
// every step the console must come to show what the terminal shows: each
// cell's character (the code page 437 glyph) and colours (the terminal's
// ANSI colour taken back to the PC's), the cursor; at the end the same exit
// status. What Wine's console cannot show (cursor sizes, the bell, window
// sizes) the unit tests of the display cover. Then memory that runs out
// during a run in the console.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/windows/windows_run.h"
#include "harness/vterm_harness.h"

namespace {

namespace win = veldanor::testkit::windows;
using std::chrono::milliseconds;
using veldanor::testkit::kDefaultColor;
using veldanor::testkit::kExpectedAnsi;
using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;

constexpr milliseconds kWait{10000};

// What a screen shows: each cell's character and PC attribute, the cursor.
struct Shown {
  int width = 0;
  int height = 0;
  std::vector<char32_t> characters;
  std::vector<int> attributes;
  int row = 0;
  int column = 0;
  bool visible = false;

  bool operator==(const Shown& other) const {
    return width == other.width && height == other.height && characters == other.characters &&
           attributes == other.attributes && row == other.row && column == other.column &&
           visible == other.visible;
  }

  std::size_t Index(int r, int c) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(c);
  }

  std::string Text() const {
    std::string text;
    char line[96];
    std::snprintf(line, sizeof line, "cursor %d,%d %s\n", row, column,
                  visible ? "shown" : "hidden");
    text += line;
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        const char32_t ch = characters[Index(r, c)];
        text += ch < 128 ? static_cast<char>(ch) : '?';
      }
      text += "  |";
      for (int c = 0; c < width; ++c) {
        const int attribute = attributes[Index(r, c)];
        text += "0123456789ABCDEF"[attribute & 15];
      }
      text += '\n';
    }
    return text;
  }
};

int PcColour(int ansi, int otherwise) {
  if (ansi == kDefaultColor) return otherwise;
  for (int pc = 0; pc < 16; ++pc) {
    if (kExpectedAnsi[pc] == ansi) return pc;
  }
  return -1;
}

Shown FromTerminal(const veldanor::testkit::VirtualTerminal& terminal) {
  Shown shown;
  shown.width = terminal.cols();
  shown.height = terminal.rows();
  for (int row = 1; row <= shown.height; ++row) {
    for (int column = 1; column <= shown.width; ++column) {
      const veldanor::testkit::TermCell cell = terminal.Cell(row, column);
      shown.characters.push_back(cell.character);
      shown.attributes.push_back(PcColour(cell.fg, 7) + 16 * PcColour(cell.bg, 0));
    }
  }
  shown.row = terminal.cursor_row();
  shown.column = terminal.cursor_column();
  shown.visible = terminal.cursor_visible();
  return shown;
}

// The reader's log: its last complete record, and the exit status once the
// program has ended.
struct Log {
  std::optional<Shown> last;
  std::optional<int> exit_status;
};

Log ReadLog(const std::string& path) {
  std::ifstream in(path);
  Log log;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("exit ", 0) == 0) {
      log.exit_status = std::stoi(line.substr(5));
      continue;
    }
    if (line.rfind("screen ", 0) != 0) continue;
    Shown shown;
    int visible = 0, size = 0;
    std::istringstream(line.substr(7)) >> shown.width >> shown.height >> shown.row >>
        shown.column >> visible >> size;
    shown.visible = visible != 0;
    bool complete = true;
    for (int row = 0; row < shown.height && complete; ++row) {
      if (!std::getline(in, line) || line.size() != static_cast<std::size_t>(shown.width) * 8) {
        complete = false;
        break;
      }
      for (int column = 0; column < shown.width; ++column) {
        const std::string cell = line.substr(static_cast<std::size_t>(column) * 8, 8);
        shown.characters.push_back(
            static_cast<char32_t>(std::stoul(cell.substr(0, 4), nullptr, 16)));
        shown.attributes.push_back(static_cast<int>(std::stoul(cell.substr(4, 4), nullptr, 16)));
      }
    }
    if (complete && std::getline(in, line) && line == "end") log.last = std::move(shown);
  }
  return log;
}

struct Step {
  std::string keys;  // bytes typed, as a terminal of the xterm family sends them
  std::string text;  // then wait until the screen shows this
  int row = 0;       // or the cursor stands here (0: no condition)
  int column = 0;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
  std::string exit_keys;  // typed until the run ends
  int status;
};

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

std::vector<Script> Scripts() {
  const std::vector<Step> rest = {{"36" + kEnter, "Secondi(t) ..."},
                                  {"27.5" + kEnter, "press ENTER to finish"}};
  auto with_rest = [&rest](std::vector<Step> steps) {
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  };
  return {
      {"the typical run",
       {{"", "Ore ..........", 9, 26}, {"5" + kEnter, "Minuti(t) ...."}, rest[0], rest[1]},
       kEnter,
       0},
      {"a redo",
       with_rest({{"", "Ore ..........", 9, 26},
                  {"12a" + kEnter, "Redo from start"},
                  {"1.5%" + kEnter, "Type mismatch"},
                  {"&H1F" + kEnter, "Minuti(t) ...."}}),
       kEnter, 0},
      {"a line that wraps and scrolls",
       with_rest({{"", "Ore ..........", 9, 26},
                  {std::string(70, '1'), "", 10, 16},
                  {kEnter, "Overflow"},
                  {"x" + kEnter, "Ore .......... x"},
                  {"y" + kEnter, "Ore .......... y"},
                  {"z" + kEnter, "Ore .......... z"},
                  {std::string(150, '2'), "", 24, 16},
                  {kEsc + "[H", "", 22, 26},
                  {kEsc + "[1;5C", "", 24, 16},
                  {kEsc, "", 22, 26},
                  {"5" + kEnter, "Minuti(t) ...."}}),
       kEnter, 0},
      {"the editing keys",
       with_rest(
           {{"", "Ore ..........", 9, 26},
            {"12345", "Ore .......... 12345", 9, 31},
            {kEsc + "[D" + kEsc + "[D" + kEsc + "[2~9", "123945", 9, 30},
            {kEsc + "[H" + kEsc + "[3~", "Ore .......... 23945", 9, 26},
            {kEsc + "[C" + kEsc + "[C\x7f", "Ore .......... 2945", 9, 27},
            {kEsc + "[F\x08", "Ore .......... 294", 9, 29},
            {"\x12"
             "78",
             "Ore .......... 29478", 9, 31},
            {"\x0b\x05", "", 9, 26},
            {"12.5 30", "Ore .......... 12.5 30", 9, 33},
            {kEsc + "[1;5D", "", 9, 31},
            {"\x02", "", 9, 29},
            {"\x06", "", 9, 31},
            {kEsc + "[1;5D" + kEsc + "[1;5F", "Ore .......... 12.", 9, 29},
            {"\tX", "Ore .......... 12.     X", 9, 35},
            {kEsc + "[A" + kEsc + "[B" + kEsc + "[5~" + kEsc + "OP" + kEsc + "[24~Z", "", 9, 36},
            {"\x15", "", 9, 26},
            {"\x01\x11"
             "5",
             "", 9, 29},
            {kEnter, "Redo from start"},
            {"5" + kEnter, "Minuti(t) ...."}}),
       kEnter, 0},
      {"overflow and the exit prompt",
       {{"", "Ore ..........", 9, 26},
        {"1E39" + kEnter, "Redo from start"},
        {"1E38" + kEnter, "Minuti(t) ...."},
        {"0" + kEnter, "Secondi(t) ..."},
        {"0" + kEnter, "Hit any key to return to system"}},
       "x",
       1},
      {"Ctrl+C",
       {{"", "Ore ..........", 9, 26},
        {"123" + kEsc + "[D" + kEsc + "[D", "", 9, 27},
        {"\x03", "Hit any key to return to system"}},
       "\x03",
       1},
  };
}

// The screens after each step, the screen after the end, and the status.
struct Recorded {
  std::vector<Shown> steps;
  Shown end;
  int status = -1;
};

bool Holds(const Step& step, const veldanor::testkit::VirtualTerminal& terminal) {
  return (step.text.empty() || terminal.Contains(step.text)) &&
         (step.row == 0 ||
          (terminal.cursor_row() == step.row && terminal.cursor_column() == step.column));
}

Recorded RunNative(const Script& script) {
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  PtySession session(options);
  Recorded run;
  EXPECT_TRUE(session.WaitForRawMode());
  for (const Step& step : script.steps) {
    session.SendKeys(step.keys);
    EXPECT_TRUE(session.WaitUntil([&] { return Holds(step, session.terminal()); }, kWait))
        << session.terminal().ScreenText();
    EXPECT_TRUE(session.WaitUntilBlockedInPoll());
    run.steps.push_back(FromTerminal(session.terminal()));
  }
  for (int i = 0; i < 100 && !session.exited(); ++i) {
    session.SendKeys(script.exit_keys);
    session.WaitForExit(milliseconds(100));
  }
  EXPECT_TRUE(session.WaitForExit());
  run.end = FromTerminal(session.terminal());
  run.status = session.exit_code();
  return run;
}

class WindowsConsole : public ::testing::TestWithParam<Script> {
 protected:
  void SetUp() override {
    char directory[] = "/tmp/veldanor-windows-console-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    directory_ = directory;
  }
  void TearDown() override {
    std::remove(LogPath().c_str());
    rmdir(directory_.c_str());
  }
  std::string LogPath() const { return directory_ + "/cells.log"; }

  // The Windows program in Wine's console, the same keys; each step waits
  // until the console shows what the terminal showed after it.
  void ExpectSameInWine(const Script& script, const Recorded& native) {
    const std::vector<std::string> wine = win::WineCommand(
        win::WindowsProgram("console_reader"),
        {win::WinePath(LogPath()), win::WinePath(win::WindowsProgram("veldanor"))});
    ProgramOptions options;
    options.path = wine[0];
    options.host_program = true;
    options.args.assign(wine.begin() + 1, wine.end());
    options.env = {"WINEDEBUG=-all"};
    options.kill_timeout = std::chrono::seconds(120);
    PtySession session(options);
    // Wine's console takes the terminal into raw mode at the program's first
    // look at its input; keys typed before that would be echoed.
    ASSERT_TRUE(session.WaitForRawMode(kWait)) << session.terminal().ScreenText();
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      session.SendKeys(script.steps[i].keys);
      const Shown& want = native.steps[i];
      Log log;
      const bool same = session.WaitUntil(
          [&] {
            log = ReadLog(LogPath());
            return log.last && *log.last == want;
          },
          kWait);
      EXPECT_TRUE(same) << "the terminal:\n"
                        << want.Text() << "Wine's console:\n"
                        << (log.last ? log.last->Text() : std::string("nothing"));
      if (!same) return;
    }
    Log log;
    for (int i = 0; i < 100 && !log.exit_status; ++i) {
      session.SendKeys(script.exit_keys);
      session.WaitUntil(
          [&] {
            log = ReadLog(LogPath());
            return log.exit_status.has_value();
          },
          milliseconds(100));
    }
    ASSERT_TRUE(log.exit_status.has_value());
    EXPECT_EQ(*log.exit_status, native.status);
    ASSERT_TRUE(log.last.has_value());
    EXPECT_EQ(*log.last, native.end) << "the terminal:\n"
                                     << native.end.Text() << "Wine's console:\n"
                                     << log.last->Text();
    session.WaitForExit();
  }

 private:
  std::string directory_;
};

// Each script a test case of its own, so that they run side by side.
TEST_P(WindowsConsole, ShowsWhatTheTerminalShows) {
  const Script& script = GetParam();
  const Recorded native = RunNative(script);
  EXPECT_EQ(native.status, script.status);
  ExpectSameInWine(script, native);
}

// The script's name as a test name: its letters and digits, the rest "_".
std::string CaseName(const ::testing::TestParamInfo<Script>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != 0; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, WindowsConsole, ::testing::ValuesIn(Scripts()), CaseName);

// The test build with its own operator new (veldanor_failing_new) in Wine's
// console, the typical run's keys typed once the console reads them raw,
// `more` in its environment: the reader's log once the program has ended.
Log RunFailingInConsole(const std::vector<std::string>& more) {
  char directory[] = "/tmp/veldanor-windows-memory-XXXXXX";
  EXPECT_NE(mkdtemp(directory), nullptr);
  const std::string log_path = std::string(directory) + "/cells.log";
  const std::vector<std::string> wine = win::WineCommand(
      win::WindowsProgram("console_reader"),
      {win::WinePath(log_path), win::WinePath(win::WindowsProgram("veldanor_failing_new"))});
  ProgramOptions options;
  options.path = wine[0];
  options.host_program = true;
  options.args.assign(wine.begin() + 1, wine.end());
  // Only what Wine needs: the environment's size is the number of
  // allocations that reading it takes.
  options.inherit_env = false;
  options.env = win::WineEnvironment();
  options.env.insert(options.env.end(), more.begin(), more.end());
  options.kill_timeout = std::chrono::seconds(60);
  PtySession session(options);
  // A run that ends at start-up never reads the console.
  if (session.WaitForRawMode(kWait)) session.SendKeys("5\r36\r27.5\r\r");
  Log log;
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        log = ReadLog(log_path);
        return log.exit_status.has_value();
      },
      kWait));
  session.WaitForExit();
  std::remove(log_path.c_str());
  rmdir(directory);
  return log;
}

// Each allocation of the typical run made to fail in turn (reading the
// environment, the console's set-up, the first drawing, the key source at
// the hours entry; the rest of the run takes no new memory): each run ends
// as the whole run does, or with "Out of memory" on the console and status
// 1, the cursor shown again as the whole run leaves it, and never with an
// abort. Some of the failures come once the dialogue has started.
TEST(WindowsConsoleMemory, EachAllocationThatFailsEndsTheRunWell) {
  const win::AllocationCount count;
  const Log whole = RunFailingInConsole({count.Setting()});
  const long allocations = count.Read();
  ASSERT_EQ(whole.exit_status, std::optional<int>(0));
  ASSERT_TRUE(whole.last.has_value());
  ASSERT_GT(allocations, 0);
  bool in_dialogue = false;
  for (long n = 1; n <= allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    const Log log = RunFailingInConsole({"VELDANOR_TEST_FAIL_ALLOCATION=" + std::to_string(n)});
    ASSERT_TRUE(log.exit_status.has_value());
    ASSERT_TRUE(log.last.has_value());
    const Shown& shown = *log.last;
    if (*log.exit_status == 0) {
      EXPECT_EQ(shown, *whole.last) << shown.Text();
      continue;
    }
    EXPECT_EQ(*log.exit_status, 1);
    EXPECT_NE(shown.Text().find("Out of memory"), std::string::npos) << shown.Text();
    EXPECT_EQ(shown.visible, whole.last->visible) << shown.Text();
    in_dialogue = in_dialogue || shown.Text().find("Ore ....") != std::string::npos;
  }
  EXPECT_TRUE(in_dialogue);
}

}  // namespace
