// Test doubles for the console's platform interfaces: a standard output that
// keeps its bytes, and a display that counts what it was asked to do.
#pragma once

#include <string>

#include "console/console.h"
#include "console/ports.h"

namespace veldanor::testkit {

class StringStream : public OutputStream {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Flush() override { flushed = text.size(); }
  std::string text;
  std::size_t flushed = 0;  // how much of text had been written when Flush was last called
};

class CountingDisplay : public Display {
 public:
  void Show(const TextScreen&) override { ++shows; }
  void Repaint(const TextScreen&) override { ++repaints; }
  void Beep() override { ++beeps; }
  int shows = 0;
  int repaints = 0;
  int beeps = 0;
};

// Gives a console that has not been set up yet the terminal size (and a
// start-up cursor position of 1, 1) that its set-up will take.
inline void SetTerminalSize(Console& console, int width, int height) {
  console.state.width = width;
  console.state.height = height;
  console.state.start_row = 1;
  console.state.start_column = 1;
}

// The codes of a row of the model as text, trailing blanks removed.
inline std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.width; ++column) {
    text += static_cast<char>(screen.Cell(row, column).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
inline std::string RowText(const Console& console, int row) {
  return RowText(console.screen, row);
}

}  // namespace veldanor::testkit
