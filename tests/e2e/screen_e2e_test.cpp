// The terminal shows exactly the screen model: a driver runs random console
// operations on a real pseudo-terminal, dumps its model, and every cell
// (glyph, colours, blink) and the cursor of the emulated terminal are
// compared with it. Also the colour mapping and the terminal put back.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include "harness/vterm_harness.h"
#include "terminal/code_page_437.h"

namespace veldanor::testkit {
namespace {

struct Model {
  int width = 0, height = 0, row = 0, column = 0, visible = 0, shape = 0;
  unsigned long long scrolls = 0;
  int key = -1;                            // the byte read with --wait-key
  std::vector<std::pair<int, int>> cells;  // code, attribute
  std::pair<int, int> Cell(int r, int c) const {
    const int index = (r - 1) * width + (c - 1);
    return cells[static_cast<std::size_t>(index)];
  }
};

Model ReadModel(const std::string& path) {
  Model m;
  std::ifstream in(path);
  in >> m.width >> m.height >> m.row >> m.column >> m.visible >> m.shape >> m.scrolls >> m.key;
  std::string pair;
  while (in >> pair) {
    const auto comma = pair.find(',');
    m.cells.emplace_back(std::stoi(pair.substr(0, comma), nullptr, 16),
                         std::stoi(pair.substr(comma + 1), nullptr, 16));
  }
  return m;
}

// Compares every cell and the cursor position; at most a few differences are
// reported. glyph: the character the terminal shows for a code.
void ExpectTerminalShowsModel(const VirtualTerminal& term, const Model& m, const std::string& what,
                              char32_t (*glyph)(std::uint8_t) = platform::Cp437ToUnicode) {
  ASSERT_EQ(m.width, term.cols()) << what;
  ASSERT_EQ(m.height, term.rows()) << what;
  ASSERT_EQ(m.cells.size(), static_cast<std::size_t>(m.width * m.height)) << what;
  int failures = 0;
  for (int r = 1; r <= m.height && failures < 5; ++r) {
    for (int c = 1; c <= m.width && failures < 5; ++c) {
      const auto [code, attribute] = m.Cell(r, c);
      const TermCell cell = term.Cell(r, c);
      const bool same = cell.character == glyph(static_cast<std::uint8_t>(code)) &&
                        cell.fg == kExpectedAnsi[attribute & 15] &&
                        cell.bg == kExpectedAnsi[(attribute >> 4) & 7] &&
                        cell.blink == ((attribute & 128) != 0) && !cell.bold;
      if (!same) {
        ++failures;
        ADD_FAILURE() << what << " cell " << r << "," << c << ": model code " << code << " attr "
                      << attribute << "; terminal U+" << std::hex
                      << static_cast<unsigned>(cell.character) << std::dec << " fg " << cell.fg
                      << " bg " << cell.bg << " blink " << cell.blink << " bold " << cell.bold;
      }
    }
  }
  EXPECT_EQ(term.cursor_row(), m.row) << what;
  EXPECT_EQ(term.cursor_column(), std::min(m.column, m.width)) << what;
}

class ScreenE2eTest : public VtermTest {
 protected:
  Model RunDriver(int cols, int rows, const std::vector<std::string>& args,
                  std::optional<Rgb> default_fg = {}, std::optional<Rgb> default_bg = {},
                  std::vector<std::string> env = {}, const std::string& charset = "") {
    const std::string dump = TempPath("model.txt");
    ProgramOptions options;
    options.env = std::move(env);
    options.path = DriverPath("screen_driver");
    options.args = {dump};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cols = cols;
    options.rows = rows;
    options.default_fg = default_fg;
    options.default_bg = default_bg;
    PtySession& s = Start(options);
    if (!charset.empty()) s.terminal().UseCharset(charset);
    EXPECT_TRUE(s.WaitForExit()) << s.stderr_text();
    EXPECT_EQ(s.exit_code(), 0) << s.stderr_text();
    return ReadModel(dump);
  }
};

// The glyph a Latin-1 terminal shows for a code: the glyph itself where
// Latin-1 has it (ASCII, and U+00A0 to U+00FF, which are its bytes A0-FF),
// otherwise the ASCII fallback.
char32_t Latin1Glyph(std::uint8_t code) {
  const char32_t glyph = platform::Cp437ToUnicode(code);
  if (glyph < 0x80 || (glyph >= 0xA0 && glyph <= 0xFF)) return glyph;
  return static_cast<char32_t>(platform::Cp437AsciiFallback(code));
}

TEST_F(ScreenE2eTest, RandomSequencesAtSeveralSizes) {
  struct Size {
    int cols, rows;
  } const sizes[] = {{80, 25}, {40, 10}, {100, 30}, {1, 1}, {1, 6}, {17, 1}, {7, 2}};
  for (const Size& size : sizes) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
      const std::string what = std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                               " seed " + std::to_string(seed);
      const Model m =
          RunDriver(size.cols, size.rows, {std::to_string(seed), "3000", "--no-restore"});
      ExpectTerminalShowsModel(session().terminal(), m, what);
      EXPECT_EQ(session().terminal().cursor_visible(), m.visible == 1) << what;
      if (m.visible == 1) {
        EXPECT_EQ(session().terminal().cursor_shape(),
                  m.shape == 1 ? TermCursorShape::Block : TermCursorShape::Underline)
            << what;
      }
      if (HasFailure()) return;
    }
  }
}

// Under a Latin-1 locale every cell is drawn in Latin-1: each glyph that it
// has as itself, every other one as its fallback.
TEST_F(ScreenE2eTest, RandomSequencesOnALatin1Terminal) {
  const std::string locales = BuildTestLocale("en_US", "ISO-8859-1");
  ASSERT_FALSE(locales.empty()) << "localedef could not build en_US.ISO-8859-1";
  for (unsigned seed : {31u, 32u}) {
    const Model m =
        RunDriver(80, 25, {std::to_string(seed), "3000", "--no-restore", "--locale"}, {}, {},
                  {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"}, "ISO-8859-1");
    ExpectTerminalShowsModel(session().terminal(), m, "Latin-1 seed " + std::to_string(seed),
                             Latin1Glyph);
  }
}

TEST_F(ScreenE2eTest, StartPositionComesFromTheTerminal) {
  // A cursor on the status row at start: the model takes row 24 and scrolls.
  const std::string dump = TempPath("model.txt");
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {dump, "7", "0", "--no-restore"};
  PtySession& s = Start(options);
  s.terminal().Feed("\x1b[25;9H");
  ASSERT_TRUE(s.WaitForExit());
  const Model m = ReadModel(dump);
  EXPECT_EQ(m.row, 24);
  EXPECT_EQ(m.column, 9);
  EXPECT_EQ(m.scrolls, 1u);
  ExpectTerminalShowsModel(s.terminal(), m, "start on row 25");
}

TEST_F(ScreenE2eTest, EveryForegroundOnBlack) {
  const Model m = RunDriver(80, 25, {"0", "0", "--colours", "--no-restore"});
  ExpectTerminalShowsModel(session().terminal(), m, "colours");
  // Label "NN#" of foreground fg: row fg / 8 + 1, columns from (fg % 8) * 3 + 1.
  for (int fg = 0; fg < 32; ++fg) {
    const TermCell cell = session().terminal().Cell(fg / 8 + 1, (fg % 8) * 3 + 3);
    EXPECT_EQ(cell.character, U'#') << fg;
    EXPECT_EQ(cell.fg, kExpectedAnsi[fg & 15]) << fg;
    EXPECT_EQ(cell.bg, 0) << fg;  // black, not the terminal's default
    EXPECT_EQ(cell.blink, fg >= 16) << fg;
    EXPECT_FALSE(cell.bold) << fg;
  }
  // The named pairs: blue, red, brown, light blue, light red, yellow.
  for (auto [pc, ansi] : {std::pair{1, 4}, {4, 1}, {6, 3}, {9, 12}, {12, 9}, {14, 11}}) {
    EXPECT_EQ(session().terminal().Cell(pc / 8 + 1, (pc % 8) * 3 + 1).fg, ansi) << pc;
  }
}

TEST_F(ScreenE2eTest, ClearedAndScrolledRowsAreBlackOnALightTerminal) {
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  for (unsigned seed : {11u, 12u}) {
    const Model m = RunDriver(80, 25, {std::to_string(seed), "4000", "--no-restore"}, black, white);
    EXPECT_GT(m.scrolls, 0u);
    ExpectTerminalShowsModel(session().terminal(), m, "light terminal");
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        ASSERT_NE(session().terminal().Cell(r, c).bg, kDefaultColor) << r << "," << c;
        ASSERT_NE(session().terminal().Cell(r, c).fg, kDefaultColor) << r << "," << c;
      }
    }
  }
}

TEST_F(ScreenE2eTest, StdoutRedirectedDrawsOnTheControllingTerminal) {
  const std::string dump = TempPath("model.txt");
  const std::string out = TempPath("stdout.txt");
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {dump, "21", "1500", "--open-display", "--no-restore"};
  options.stdout_path = out;
  PtySession& s = Start(options);
  ASSERT_TRUE(s.WaitForExit()) << s.stderr_text();
  ASSERT_EQ(s.exit_code(), 0) << s.stderr_text();
  const Model m = ReadModel(dump);
  ExpectTerminalShowsModel(s.terminal(), m, "display on /dev/tty");
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\r\n"), std::string::npos);      // the printed items went here
  EXPECT_EQ(text.find("\x1b[?7l"), std::string::npos);  // and no drawing
  EXPECT_EQ(text.find("\x1b[1;24r"), std::string::npos);
}

TEST_F(ScreenE2eTest, KeysAfterRawModeAndCookedModeAfterExit) {
  const std::string dump = TempPath("model.txt");
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {dump, "3", "100", "--wait-key"};
  PtySession& s = Start(options);
  ASSERT_TRUE(s.WaitForRawMode());
  s.SendKeys("k");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(ReadModel(dump).key, 'k');
  EXPECT_NE(s.termios_after_exit().c_lflag & ICANON, 0u);
  EXPECT_NE(s.termios_after_exit().c_lflag & ECHO, 0u);
}

TEST_F(ScreenE2eTest, RawModeLeftBehindIsSeen) {
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {TempPath("model.txt"), "3", "10", "--leave-raw"};
  PtySession& s = Start(options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.termios_after_exit().c_lflag & ICANON, 0u);
}

TEST_F(ScreenE2eTest, StdinFromAFile) {
  const std::string dump = TempPath("model.txt");
  const std::string keys = TempPath("keys.txt");
  std::ofstream(keys) << "q";
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {dump, "4", "500", "--wait-key", "--no-restore"};
  options.stdin_path = keys;
  PtySession& s = Start(options);
  ASSERT_TRUE(s.WaitForExit());
  const Model m = ReadModel(dump);
  EXPECT_EQ(m.key, 'q');
  ExpectTerminalShowsModel(s.terminal(), m, "stdin from a file");
}

TEST_F(ScreenE2eTest, HungChildIsKilled) {
  ProgramOptions options;
  options.path = DriverPath("screen_driver");
  options.args = {TempPath("unused"), "0", "0", "--hang"};
  options.kill_timeout = milliseconds(100);
  PtySession& s = Start(options);
  EXPECT_TRUE(s.WaitForExit());
  EXPECT_TRUE(s.killed_by_timeout());
  EXPECT_EQ(s.term_signal(), SIGKILL);
  EXPECT_EQ(s.exit_code(), -1);
}

TEST_F(ScreenE2eTest, RestorePutsTheTerminalBack) {
  const Model m = RunDriver(80, 25, {"5", "2000"});
  VirtualTerminal& term = session().terminal();
  ExpectTerminalShowsModel(term, m, "after restore");
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_NE(session().termios_after_exit().c_lflag & ICANON, 0u);  // the driver's cooked mode
  // SGR 0: new text has the default colours.
  term.Feed("\x1b[1;1Hx");
  EXPECT_EQ(term.Cell(1, 1).fg, kDefaultColor);
  EXPECT_EQ(term.Cell(1, 1).bg, kDefaultColor);
  // Autowrap on: the 81st character lands on the next row.
  term.Feed("\x1b[3;1H" + std::string(81, 'w'));
  EXPECT_EQ(term.Cell(4, 1).character, U'w');
  // No scroll region: a line feed on row 25 scrolls the whole screen.
  term.Feed("\x1b[25;1HZ\n");
  EXPECT_EQ(term.Cell(24, 1).character, U'Z');
}

}  // namespace
}  // namespace veldanor::testkit

namespace veldanor::testkit {
namespace {

TEST(VirtualTerminalTest, GlyphSplitAcrossReadsIsKept) {
  VirtualTerminal term(2, 10);
  term.Feed("a\xe2");
  term.Feed("\x98");
  term.Feed(
      "\xba"
      "b\xc3");
  term.Feed("\xa9");
  EXPECT_EQ(term.RowText(1),
            "a\xe2\x98\xba"
            "b\xc3\xa9");
  EXPECT_EQ(term.Cell(1, 2).character, U'\x263A');
}

}  // namespace
}  // namespace veldanor::testkit
