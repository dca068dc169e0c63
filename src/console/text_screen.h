// The text screen: every character that reaches the screen goes through
// WriteChar, which owns control codes, the deferred wrap at the last column
// and the scrolling of the text area. Printing, number input, the line editor
// and the error report all write through the functions here.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace veldanor {

// Largest grid the console models; a terminal that reports more is cut to it.
inline constexpr int kMaxScreenWidth = 1000;
inline constexpr int kMaxScreenHeight = 1000;

// The grid that the console's set-up takes from ConsoleState: the size the
// terminal reported, 80 x 25 where it could not tell (a size below 1), cut to
// the largest grid modelled.
struct GridSize {
  int width;
  int height;
};
GridSize SetUpGridSize(const ConsoleState& state);

// Reserves the memory of the grid that the set-up will take, so that a lack
// of it is a start-up failure and not an exception in the middle of the
// dialogue. Start-up calls it once ConsoleState holds the terminal's size.
void ReserveGrid(Console& console);

// Completes the console's set-up at its first use: sizes the grid from
// ConsoleState, takes the cursor from the start-up position and sets the
// first-use flag. Every screen operation calls it; calling it again is a no-op.
void SetUpScreen(Console& console);

// One character code to the screen model: a printable code into the cell at
// the cursor, or one of the control functions 7, 9-13, 28-31.
void WriteChar(Console& console, std::uint8_t code);

// Column 1 of the next row of the text area, scrolling it on its bottom row.
void AdvanceLine(Console& console);

// Places the cursor (row 1..H, column 1..W+1); out-of-range values are clamped.
void SetCursor(Console& console, int row, int column);

// Sounds the bell; the cursor does not move. With standard output redirected
// the bell is the byte 7 in that stream; otherwise the display's bell.
void Beep(Console& console);

// mode -1 (absent), 0 or 1: the whole screen, text area and status row,
// blanked in the current attribute; cursor to (text_top, 1). 2: the text area
// only. Any other mode raises "Illegal function call" and changes nothing.
void ClearScreen(Console& console, int mode = -1);

// An optional argument of SetColor: a presence mark and a value.
struct ColorArgument {
  bool present = false;
  int value = 0;
};
inline constexpr ColorArgument Given(int value) {
  return {true, value};
}

// Sets the foreground (0..31), background (0..15) and border (0..15) colours
// that are given; a value out of range, or no colour at all, raises "Illegal
// function call" and changes nothing.
void SetColor(Console& console, ColorArgument foreground, ColorArgument background = {},
              ColorArgument border = {});

// The cursor: shown only while the line editor waits for a key.
void ShowCursor(Console& console, CursorShape shape);
void HideCursor(Console& console);

// Brings the display (if any) up to date with the model.
void FlushDisplay(Console& console);

// The printed-output path: to the screen through WriteChar, or, when standard
// output is redirected, as bytes to the stream (13 and 10 as CR LF, code 0
// dropped) with the stream's column counter.
void OutputChar(Console& console, std::uint8_t code);

// OutputChar of every code of text, in order. Redirected, each run of codes
// between line ends (and dropped zeros) goes to the stream in one write.
void OutputText(Console& console, std::string_view text);

// The column that the fit rule of printing measures: the cursor column, or
// the stream column when standard output is redirected.
int OutputColumn(const Console& console);

// A character of the error report, "*Break*" and the exit prompt: written
// plainly, with no colour of its own. On the screen a
// printable code replaces the cell's character and keeps the cell's
// attribute; 13 returns to column 1, 10 moves down one row (scrolling on the
// bottom row of the text area). Redirected: the byte itself to the stream.
void WritePlainChar(Console& console, std::uint8_t code);

// WritePlainChar of every code of text, in order; redirected, the whole text
// goes to the stream in one write.
void WritePlainText(Console& console, std::string_view text);

// The attribute byte for a foreground and background colour number.
constexpr std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((background & 7) * 16 + (foreground & 15) +
                                   (foreground >= 16 ? 128 : 0));
}

}  // namespace veldanor
