// Runs the program on an emulated 80 x 25 terminal with a typical session
// typed in, and writes what the terminal shows as an SVG picture: every cell
// with its own glyph and colours, and the cursor. `make screenshot` keeps
// docs/screen.svg up to date with it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "harness/vterm_harness.h"
#include "terminal/code_page_437.h"

namespace {

using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;
using veldanor::testkit::TermCell;

// The 16 ANSI colours as a PC text screen shows them.
constexpr const char* kPalette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};

// An index outside 0 to 15 never reaches the palette: it yields the fallback, which the drawing
// loop sets to black for backgrounds and #aaaaaa for text.
std::string Color(int index, const char* fallback) {
  return index >= 0 && index < 16 ? kPalette[index] : fallback;
}

// These three characters would be read as markup inside a text element, so they become entities;
// every other one goes out as UTF-8.
std::string Escaped(char32_t c) {
  switch (c) {
    case U'&': return "&amp;";
    case U'<': return "&lt;";
    case U'>': return "&gt;";
    default: return veldanor::platform::EncodeUtf8(c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_screen OUTPUT.svg\n";
    return 2;
  }
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  options.env = {"TERM=xterm-256color"};
  PtySession session(options);
  // Typing starts only once raw mode is reported, so that the keys reach the program's own key
  // handling.
  if (!session.WaitForRawMode()) {
    std::cerr << "render_screen: the program did not start\n";
    return 1;
  }
  for (const char* entry : {"5\r", "36\r", "27.5\r", "\r"}) {
    session.SendKeys(entry);
    // The condition is never true, so this serves as a pause of up to 150 ms for the output of one
    // answer to arrive before the next is typed.
    session.WaitUntil([] { return false; }, std::chrono::milliseconds(150));
  }
  session.WaitForExit();
  const auto& terminal = session.terminal();
  constexpr int kCellWidth = 10, kCellHeight = 20;
  const int width = terminal.cols() * kCellWidth, height = terminal.rows() * kCellHeight;
  std::ofstream svg(argv[1]);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n"
      << "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"16\">\n";
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.cols(); ++column) {
      const TermCell cell = terminal.Cell(row, column);
      // Terminal rows and columns count from 1, pixels from 0: row 2, column 3 starts at x = 20, y
      // = 20.
      const int x = (column - 1) * kCellWidth, y = (row - 1) * kCellHeight;
      const std::string bg = Color(cell.bg, "#000000");
      // Black cells need no rectangle, since the full-size one behind them is already black.
      if (bg != "#000000") {
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCellWidth << "\" height=\""
            << kCellHeight << "\" fill=\"" << bg << "\"/>\n";
      }
      if (cell.character != U' ' && cell.character != 0) {
        // One text element per glyph pins it to its column, whatever advance width the viewer's
        // font has; y + 15 is the baseline within the 20-pixel cell.
        svg << "<text x=\"" << x + 1 << "\" y=\"" << y + 15 << "\" fill=\""
            << Color(cell.fg, "#aaaaaa") << "\">" << Escaped(cell.character) << "</text>\n";
      }
    }
  }
  // The cursor is a bar near the cell's bottom: on row 1 it covers y = 17 to 19.
  if (terminal.cursor_visible()) {
    svg << "<rect x=\"" << (terminal.cursor_column() - 1) * kCellWidth << "\" y=\""
        << terminal.cursor_row() * kCellHeight - 3 << "\" width=\"" << kCellWidth
        << "\" height=\"2\" fill=\"#aaaaaa\"/>\n";
  }
  svg << "</g>\n</svg>\n";
  // Checked after drawing, so a failed run still leaves its picture in the output file.
  if (session.exit_code() != 0) {
    std::cerr << "render_screen: the program ended with status " << session.exit_code() << "\n"
              << terminal.ScreenText() << "\n";
    return 1;
  }
  return 0;
}
