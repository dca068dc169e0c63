// The renderer's bytes: no control byte from a cell, nothing sent when
// nothing changed, incremental updates equal to a full repaint (checked on an
// emulated terminal), scrolls replayed, the restore bytes.
#include "terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/vterm_harness.h"
#include "terminal/code_page_437.h"
#include "terminal/renderer_checks.h"

namespace veldanor::platform {
namespace {

using veldanor::testkit::kExpectedAnsi;
using veldanor::testkit::VirtualTerminal;

// Every byte below 32 (and 127) in the output must be the ESC of a CSI
// sequence, of IND or of DECALN, or one of the cursor moves CR, LF and BS.
// The CSI sequence whose ESC is at i, well formed; i is left on its final
// byte.
::testing::AssertionResult SkipCsi(const std::string& bytes, std::size_t& i) {
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
    return ::testing::AssertionFailure() << "ESC without [ at " << i;
  }
  i += 2;
  while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) {
    const auto p = static_cast<unsigned char>(bytes[i]);
    if (p < 0x20 || p > 0x3f) return ::testing::AssertionFailure() << "bad CSI byte at " << i;
    ++i;
  }
  if (i >= bytes.size()) return ::testing::AssertionFailure() << "unfinished CSI";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OnlySequencesAndGlyphs(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n' || b == '\b') continue;
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
      ++i;
      continue;
    }
    if (b == 0x1b && bytes.compare(i, 3, "\x1b#8") == 0) {
      i += 2;
      continue;
    }
    if (b == 0x1b) {
      ::testing::AssertionResult csi = SkipCsi(bytes, i);
      if (!csi) return csi;
    } else if (b < 0x20 || b == 0x7f) {
      return ::testing::AssertionFailure() << "control byte " << int{b} << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenRenderer, NoControlByteFromACell) {
  Console console;
  ClearScreen(console);
  for (int code = 0; code < 256; ++code) WriteChar(console, static_cast<std::uint8_t>(code));
  for (int code = 0; code < 32; ++code) {  // the control codes as cells too
    console.screen.Cell(20, code + 1).code = static_cast<std::uint8_t>(code);
  }
  ScreenRenderer renderer;
  const std::string bytes = renderer.Render(console.screen);
  EXPECT_TRUE(OnlySequencesAndGlyphs(bytes));
  EXPECT_NE(bytes.find("\xe2\x98\xba"), std::string::npos);  // code 1: U+263A
  EXPECT_NE(bytes.find("\xe2\x96\xa0"), std::string::npos);  // code 254: U+25A0
  // Every cell shows its own glyph where the model has it.
  VirtualTerminal term(25, 80);
  term.Feed(bytes);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(term.Cell(row, column).character,
                Cp437ToUnicode(console.screen.Cell(row, column).code))
          << row << "," << column;
    }
  }
}

TEST(ScreenRenderer, NothingBeforeTheConsolesFirstUse) {
  Console console;  // not set up: no cells yet
  ScreenRenderer renderer;
  EXPECT_EQ(renderer.Render(console.screen), "");
  EXPECT_EQ(renderer.RenderAll(console.screen), "");
  EXPECT_EQ(renderer.PutBackBytes(), "");
}

TEST(ScreenRenderer, NothingSentWhenNothingChanged) {
  Console console;
  ClearScreen(console);
  PrintText(console, "hello", PrintTerminator::Newline);
  ScreenRenderer renderer;
  EXPECT_FALSE(renderer.Render(console.screen).empty());
  EXPECT_EQ(renderer.Render(console.screen), "");
  SetColor(console, Given(14));  // a colour alone changes no cell
  EXPECT_EQ(renderer.Render(console.screen), "");
  WriteChar(console, 'x');
  const std::string one = renderer.Render(console.screen);
  EXPECT_NE(one.find('x'), std::string::npos);
  EXPECT_LT(one.size(), 30u);
  EXPECT_EQ(renderer.Render(console.screen), "");
}

// Whether the terminal shows the model's rows from `top` on, each cut at the
// terminal's width, in the colours of the family (none for the VT100 and
// VT220), with the cursor on the model's cursor.
::testing::AssertionResult ShowsRows(const VirtualTerminal& term, const TextScreen& screen, int top,
                                     bool colours) {
  for (int r = 1; r <= term.rows(); ++r) {
    for (int c = 1; c <= term.cols(); ++c) {
      const ScreenCell& want = screen.Cell(top + r - 1, c);
      const auto cell = term.Cell(r, c);
      const int fg =
          colours ? kExpectedAnsi[want.attribute & 15] : veldanor::testkit::kDefaultColor;
      const int bg =
          colours ? kExpectedAnsi[(want.attribute >> 4) & 7] : veldanor::testkit::kDefaultColor;
      if (cell.character != Cp437ToUnicode(want.code) || cell.fg != fg || cell.bg != bg ||
          cell.blink != ((want.attribute & 128) != 0) || cell.bold) {
        return ::testing::AssertionFailure()
               << "cell " << r << "," << c << " (model row " << top + r - 1 << "): U+" << std::hex
               << static_cast<unsigned>(cell.character) << std::dec << " fg " << cell.fg << " bg "
               << cell.bg << ", model code " << int{want.code} << " attribute "
               << int{want.attribute};
      }
    }
  }
  const int row = std::clamp(screen.cursor_row, 1, screen.height) - top + 1;
  const int column = std::min({screen.cursor_column, screen.width, term.cols()});
  if (term.cursor_row() != row || term.cursor_column() != column) {
    return ::testing::AssertionFailure()
           << "cursor " << term.cursor_row() << "," << term.cursor_column() << ", model's at "
           << row << "," << column;
  }
  return ::testing::AssertionSuccess();
}

// A few console operations of every kind, at random.
void RandomOperations(Console& console, std::mt19937& random) {
  const int w = console.screen.width, h = console.screen.height;
  for (int k = static_cast<int>(random() % 60); k > 0; --k) {
    const unsigned op = random() % 12;
    if (op < 6) {
      WriteChar(console, static_cast<std::uint8_t>(random() % 256));
    } else if (op < 7) {
      PrintText(console, std::string(random() % 30, static_cast<char>(' ' + random() % 3)),
                PrintTerminator::Semicolon);
    } else if (op < 8) {
      SetColor(console, Given(static_cast<int>(random() % 32)),
               Given(static_cast<int>(random() % 8)));
    } else if (op < 9) {
      WriteChar(console, 13);
    } else if (op < 10) {
      SetCursor(console, 1 + static_cast<int>(random() % static_cast<unsigned>(h)),
                1 + static_cast<int>(random() % static_cast<unsigned>(w + 1)));
    } else if (random() % 2 == 0) {
      ShowCursor(console, random() % 2 ? CursorShape::Block : CursorShape::Underline);
    } else {
      HideCursor(console);
    }
  }
}

// Incremental updates leave the terminal showing exactly the model, in every
// family, with and without the terminal's output processing (which makes a
// line feed CR LF), and at sizes down to one cell. The emulated terminal
// ignores REP, as many terminals do, so that a REP sent shows; and where the
// family is not known to give erased cells the background colour, its
// erases take the default colours, so that an erase counted on there shows.
struct FamilyCase {
  TerminalFamily family;
  bool colours;
  bool erase_colour;  // the emulated terminal's erases take the colour set
};

// One update fed to the terminal: sequences and glyphs alone, no CR or LF
// where the terminal processes output (it would make a line feed CR LF), and
// then the terminal shows the model, its cursor shown where the family can
// hide it only while the model's is.
::testing::AssertionResult UpdateShowsTheModel(const std::string& bytes, bool raw_output,
                                               const FamilyCase& family, VirtualTerminal& term,
                                               const TextScreen& screen) {
  ::testing::AssertionResult clean = OnlySequencesAndGlyphs(bytes);
  if (!clean) return clean;
  if (!raw_output && bytes.find_first_of("\r\n") != std::string::npos) {
    return ::testing::AssertionFailure() << "CR or LF at " << bytes.find_first_of("\r\n");
  }
  term.Feed(bytes);
  ::testing::AssertionResult shows = ShowsRows(term, screen, 1, family.colours);
  if (!shows) return shows;
  if (term.cursor_visible() != (screen.cursor_visible || family.family == TerminalFamily::Vt100)) {
    return ::testing::AssertionFailure() << "cursor visible: " << term.cursor_visible();
  }
  return ::testing::AssertionSuccess();
}

// Random updates of a w x h model, each fed to an emulated terminal of that
// size, which then shows the model.
void ShowsTheModelAfterEachUpdate(const FamilyCase& family, bool raw_output, int w, int h) {
  const std::string what = std::to_string(static_cast<int>(family.family)) +
                           (raw_output ? " raw " : " processed ") + std::to_string(w) + "x" +
                           std::to_string(h);
  Console console;
  console.state.width = w;
  console.state.height = h;
  ClearScreen(console);
  VirtualTerminal term(h, w);
  term.IgnoreSequences("b");
  if (!family.erase_colour) term.EraseWithoutColour();
  ScreenRenderer renderer(family.family, nullptr, raw_output);
  std::mt19937 random(99);
  for (int round = 0; round < 60; ++round) {
    RandomOperations(console, random);
    ASSERT_TRUE(UpdateShowsTheModel(renderer.Render(console.screen), raw_output, family, term,
                                    console.screen))
        << what << " round " << round;
  }
}

TEST(ScreenRenderer, IncrementalUpdatesShowTheModel) {
  const FamilyCase families[] = {
      {TerminalFamily::Xterm, true, true},   {TerminalFamily::Rxvt, true, true},
      {TerminalFamily::St, true, true},      {TerminalFamily::Linux, true, true},
      {TerminalFamily::Tmux, true, true},    {TerminalFamily::Screen, true, false},
      {TerminalFamily::Vt220, false, false}, {TerminalFamily::Vt100, false, false},
  };
  for (const auto& family : families) {
    for (bool raw_output : {true, false}) {
      for (auto [w, h] : {std::pair{80, 25}, std::pair{13, 5}, std::pair{1, 1}, std::pair{9, 1}}) {
        ShowsTheModelAfterEachUpdate(family, raw_output, w, h);
      }
    }
  }
}

// A terminal smaller than the model shows a window of its rows that holds
// the cursor's row, each row cut at the right edge, after every update.
TEST(ScreenRenderer, SmallerTerminalShowsAWindowWithTheCursor) {
  for (auto [w, h] : {std::pair{60, 15}, std::pair{80, 10}, std::pair{20, 25}, std::pair{1, 1}}) {
    const std::string what = std::to_string(w) + "x" + std::to_string(h);
    Console console;
    ClearScreen(console);
    VirtualTerminal term(h, w);
    ScreenRenderer renderer;
    renderer.SetTerminalSize(w, h);
    std::mt19937 random(7);
    for (int round = 0; round < 80; ++round) {
      RandomOperations(console, random);
      term.Feed(renderer.Render(console.screen));
      bool shown = false;
      const int cursor_row = console.screen.cursor_row;
      for (int top = std::max(1, cursor_row - h + 1); top <= cursor_row && !shown; ++top) {
        shown = top + h - 1 <= 25 && ShowsRows(term, console.screen, top, true);
      }
      ASSERT_TRUE(shown) << what << " round " << round << "\n" << term.ScreenText();
    }
    // Made as large as the model again, it shows all of it.
    VirtualTerminal large(25, 80);
    renderer.SetTerminalSize(80, 25);
    large.Feed(renderer.RenderAll(console.screen));
    EXPECT_TRUE(ShowsRows(large, console.screen, 1, true)) << what;
  }
}

// After a write that may have been cut short the next update draws
// everything, whatever the terminal was left with.
TEST(ScreenRenderer, InvalidatedTerminalIsDrawnAfresh) {
  Console console;
  ClearScreen(console);
  PrintText(console, "some text", PrintTerminator::Newline);
  ScreenRenderer renderer;
  VirtualTerminal term(25, 80);
  const std::string first = renderer.Render(console.screen);
  term.Feed(first.substr(0, first.size() / 2) + "\x1b[3");  // cut inside a sequence
  renderer.Invalidate();
  EXPECT_FALSE(renderer.PutBackBytes().empty());  // the put-back is still due
  const std::string again = renderer.Render(console.screen);
  EXPECT_EQ(again[0], '\x18');
  term.Feed(again);
  EXPECT_TRUE(ShowsRows(term, console.screen, 1, true));
}

// A screen of blanks in a colour, with a little text, over whatever another
// program left: erased in that colour where the family's erases take it (a
// few hundred bytes), every blank written out where they may not (screen),
// and exact either way on a terminal that erases so. REP is never sent.
TEST(ScreenRenderer, BlanksAreErasedOnlyWhereTheEraseTakesTheirColour) {
  Console console;
  SetColor(console, Given(14), Given(1));
  ClearScreen(console);
  PrintText(console, "text", PrintTerminator::Newline);
  PrintText(console, "1000000000000000", PrintTerminator::Semicolon);
  const struct {
    TerminalFamily family;
    bool erases;  // blanks left to ED, EL, ECH
  } cases[] = {
      {TerminalFamily::Xterm, true}, {TerminalFamily::Rxvt, true},  {TerminalFamily::St, true},
      {TerminalFamily::Linux, true}, {TerminalFamily::Tmux, true},  {TerminalFamily::Screen, false},
      {TerminalFamily::Vt220, true}, {TerminalFamily::Vt100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.family));
    ScreenRenderer renderer(c.family);
    const std::string bytes = renderer.Render(console.screen);
    EXPECT_FALSE(HasSequence(bytes, 'b'));
    EXPECT_TRUE(bytes.find("\x1b[2J") != std::string::npos);  // the screen starts afresh
    if (c.erases) {
      EXPECT_LT(bytes.size(), 120u);
    } else {
      EXPECT_FALSE(HasSequence(bytes, 'K') || HasSequence(bytes, 'X'));
      EXPECT_GT(bytes.size(), std::size_t{25} * 80);
    }
    VirtualTerminal term(25, 80);
    term.IgnoreSequences("b");
    if (!c.erases) term.EraseWithoutColour();
    term.Feed(std::string(std::size_t{25} * 80, '#'));
    term.Feed(bytes);
    EXPECT_TRUE(ShowsRows(term, console.screen, 1, TraitsOf(c.family).colours));
    EXPECT_EQ(term.RowText(2), "1000000000000000");
  }
  // Told not to erase blanks (the page's widget), the xterm family writes
  // them all too.
  ScreenRenderer writing(TerminalFamily::Xterm, nullptr, true, false);
  const std::string bytes = writing.Render(console.screen);
  EXPECT_FALSE(HasSequence(bytes, 'K') || HasSequence(bytes, 'X'));
  VirtualTerminal term(25, 80);
  term.EraseWithoutColour();
  term.Feed(bytes);
  EXPECT_TRUE(ShowsRows(term, console.screen, 1, true));
}

// Blanks that an update brings: the end of a row erased (EL), a run inside
// a row erased (ECH) or written as spaces, whichever is shorter, and the
// cursor where the model has it after each.
TEST(ScreenRenderer, BlanksOfAnUpdateTakeTheFewestBytes) {
  Console console;
  ClearScreen(console);
  SetCursor(console, 5, 1);
  PrintText(console, std::string(70, 'x'), PrintTerminator::Semicolon);
  ScreenRenderer renderer;
  VirtualTerminal term(25, 80);
  term.Feed(renderer.Render(console.screen));
  // The row's end: EL alone after the move.
  SetCursor(console, 5, 11);
  PrintText(console, std::string(60, ' '), PrintTerminator::Semicolon);
  std::string bytes = renderer.Render(console.screen);
  EXPECT_TRUE(HasSequence(bytes, 'K'));
  EXPECT_LT(bytes.size(), 16u);
  term.Feed(bytes);
  EXPECT_TRUE(ShowsRows(term, console.screen, 1, true));
  // Inside the row: ECH for a long run, spaces for a short one.
  SetCursor(console, 5, 1);
  PrintText(console, std::string(70, 'y'), PrintTerminator::Semicolon);
  term.Feed(renderer.Render(console.screen));
  SetCursor(console, 5, 3);
  PrintText(console, std::string(40, ' '), PrintTerminator::Semicolon);
  SetCursor(console, 5, 50);
  PrintText(console, "  ", PrintTerminator::Semicolon);
  bytes = renderer.Render(console.screen);
  EXPECT_TRUE(HasSequence(bytes, 'X'));
  EXPECT_NE(bytes.find("  "), std::string::npos);
  EXPECT_LT(bytes.size(), 30u);
  term.Feed(bytes);
  EXPECT_TRUE(ShowsRows(term, console.screen, 1, true));
}

// While the line editor waits, the update ends in the current attribute, so
// that the echo of the next key is its glyph alone.
TEST(ScreenRenderer, AnUpdateEndsInTheColourOfTheNextEcho) {
  Console console;
  SetColor(console, Given(14));
  ClearScreen(console);
  SetColor(console, Given(10));
  PrintText(console, "prompt ", PrintTerminator::Semicolon);
  SetColor(console, Given(12));
  ShowCursor(console, CursorShape::Underline);
  ScreenRenderer renderer;
  VirtualTerminal term(25, 80);
  term.Feed(renderer.Render(console.screen));
  WriteChar(console, '7');
  const std::string echo = renderer.Render(console.screen);
  EXPECT_EQ(echo, "7");
  term.Feed(echo);
  EXPECT_TRUE(ShowsRows(term, console.screen, 1, true));
}

// Two scrolls of a full screen: at most `most` bytes.
void ScrollReplayed(TerminalFamily family, std::size_t most) {
  Console console;
  ClearScreen(console);
  for (int row = 1; row <= 25; ++row) {
    SetCursor(console, row, 1);
    PrintText(console, std::string(80, static_cast<char>('A' + row % 26)),
              PrintTerminator::Semicolon);
  }
  ScreenRenderer renderer(family);
  VirtualTerminal term(25, 80);
  term.IgnoreSequences("b");
  if (!TraitsOf(family).erase_colour) term.EraseWithoutColour();
  term.Feed(renderer.Render(console.screen));
  SetCursor(console, 24, 1);
  WriteChar(console, 13);
  WriteChar(console, 13);
  const std::string bytes = renderer.Render(console.screen);
  // Two line feeds on the bottom row of the scroll region (the Linux
  // console has no SU), then the two blank rows, not the whole screen.
  EXPECT_EQ(bytes.find('S'), std::string::npos);
  EXPECT_NE(bytes.find("\n\n"), std::string::npos);
  EXPECT_LT(bytes.size(), most);
  term.Feed(bytes);
  VirtualTerminal reference(25, 80);
  ScreenRenderer fresh;
  reference.Feed(fresh.Render(console.screen));
  ExpectSame(term, reference, "after two scrolls");
  EXPECT_EQ(term.RowText(25), std::string(80, 'Z'));  // the status row stayed
}

TEST(ScreenRenderer, ScrollIsReplayedNotRedrawn) {
  // The two blank rows that come in are two EL where the erase takes their
  // colour, 160 blanks where it may not.
  ScrollReplayed(TerminalFamily::Xterm, 40);
  ScrollReplayed(TerminalFamily::Screen, 2 * 80 + 40);
}

TEST(ScreenRenderer, PutBackBytes) {
  Console console;
  ScreenRenderer renderer;
  EXPECT_EQ(renderer.PutBackBytes(), "");  // nothing drawn: nothing to put back
  ClearScreen(console);
  SetCursor(console, 7, 81);
  ShowCursor(console, CursorShape::Block);
  const std::string drawn = renderer.Render(console.screen);
  EXPECT_NE(drawn.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[1;24r"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[1 q"), std::string::npos);
  EXPECT_EQ(renderer.PutBackBytes(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[7;80H");
}

// What each family gets to put the terminal back: the cursor shape its own
// way (or not at all), the cursor shown where it can be hidden.
TEST(ScreenRenderer, PutBackBytesOfEachFamily) {
  const struct {
    TerminalFamily family;
    int style;
    const char* bytes;
  } cases[] = {
      {TerminalFamily::Xterm, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Xterm, 2, "\x1b[r\x1b[0m\x1b[?7h\x1b[2 q\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Tmux, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Linux, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Screen, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Vt220, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[?25h\x1b[7;80H"},
      {TerminalFamily::Vt100, -1, "\x1b[r\x1b[0m\x1b[?7h\x1b[7;80H"},
  };
  for (const auto& c : cases) {
    Console console;
    ClearScreen(console);
    SetCursor(console, 7, 81);
    ScreenRenderer renderer(c.family);
    if (c.style >= 0) renderer.SetCursorStyleToRestore(c.style);
    renderer.Render(console.screen);
    EXPECT_EQ(renderer.PutBackBytes(), c.bytes) << static_cast<int>(c.family) << " " << c.style;
  }
}

}  // namespace
}  // namespace veldanor::platform
