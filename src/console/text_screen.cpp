// The screen model: cells, cursor, colours, wrapping and scrolling. The model
// is the truth; a platform display shows it when FlushDisplay is called.
#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "errors/run_time_error.h"

namespace veldanor {
namespace {

void FillRow(TextScreen& screen, int row, ScreenCell blank) {
  std::fill_n(&screen.Cell(row, 1), screen.width, blank);
}

// Rows text_top+1 .. text_bottom move up one row; text_bottom becomes blank.
void ScrollTextArea(TextScreen& screen) {
  if (screen.text_bottom > screen.text_top) {
    const std::size_t w = static_cast<std::size_t>(screen.width);
    std::copy(&screen.Cell(screen.text_top + 1, 1), &screen.Cell(screen.text_bottom, 1) + w,
              &screen.Cell(screen.text_top, 1));
  }
  FillRow(screen, screen.text_bottom, ScreenCell{' ', screen.attribute});
  ++screen.scroll_count;
}

bool InTextArea(const TextScreen& screen) {
  return screen.cursor_row >= screen.text_top && screen.cursor_row <= screen.text_bottom;
}

void PutPrintable(Console& console, std::uint8_t code) {
  TextScreen& screen = console.screen;
  if (screen.cursor_column > screen.width) AdvanceLine(console);
  screen.Cell(screen.cursor_row, screen.cursor_column) = ScreenCell{code, screen.attribute};
  ++screen.cursor_column;
}

}  // namespace

GridSize SetUpGridSize(const ConsoleState& state) {
  // A terminal that cannot tell its size is taken as 80 x 25; absurd sizes are cut.
  return {state.width < 1 ? 80 : std::min(state.width, kMaxScreenWidth),
          state.height < 1 ? 25 : std::min(state.height, kMaxScreenHeight)};
}

void ReserveGrid(Console& console) {
  const GridSize grid = SetUpGridSize(console.state);
  console.screen.cells.reserve(static_cast<std::size_t>(grid.width) *
                               static_cast<std::size_t>(grid.height));
}

void SetUpScreen(Console& console) {
  if (console.state.set_up) return;
  ConsoleState& state = console.state;
  TextScreen& screen = console.screen;
  const GridSize size = SetUpGridSize(state);
  if (state.width < 1) state.width = 80;
  if (state.height < 1) state.height = 25;
  screen.width = size.width;
  screen.height = size.height;
  screen.text_top = 1;
  // A one-row console has no status row: the text area is that row.
  screen.text_bottom = screen.height >= 2 ? screen.height - 1 : 1;
  screen.cells.assign(
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height),
      ScreenCell{' ', screen.attribute});
  screen.cursor_row = std::clamp(state.start_row, 1, screen.height);
  screen.cursor_column = std::clamp(state.start_column, 1, screen.width);
  screen.cursor_visible = false;
  state.set_up = true;
  // A cursor on the status row is taken as being on the row above it, and the
  // text area moves up to make room.
  if (screen.height >= 2 && screen.cursor_row == screen.height) {
    screen.cursor_row = screen.text_bottom;
    ScrollTextArea(screen);
  }
}

void WriteChar(Console& console, std::uint8_t code) {
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  const int w = screen.width;
  switch (code) {
    case 7: Beep(console); return;
    case 9:
      // Tab stops: every column 8k + 1, and W + 1 (the row is full).
      do {
        PutPrintable(console, ' ');
      } while ((screen.cursor_column - 1) % 8 != 0 && screen.cursor_column != w + 1);
      return;
    case 10:
    case 13: AdvanceLine(console); return;
    case 11:
      screen.cursor_row = screen.text_top;
      screen.cursor_column = 1;
      return;
    case 12: ClearScreen(console, -1); return;
    case 28:  // cursor right
      if (screen.cursor_column >= w) {
        if (InTextArea(screen) && screen.cursor_row != screen.text_bottom) {
          ++screen.cursor_row;
          screen.cursor_column = 1;
        }
      } else {
        ++screen.cursor_column;
      }
      return;
    case 29:  // cursor left
      if (screen.cursor_column > w) {
        screen.cursor_column = w;
      } else if (screen.cursor_column > 1) {
        --screen.cursor_column;
      } else if (InTextArea(screen) && screen.cursor_row != screen.text_top) {
        --screen.cursor_row;
        screen.cursor_column = w;
      }
      return;
    case 30:  // cursor up
      if (InTextArea(screen) && screen.cursor_row != screen.text_top) --screen.cursor_row;
      return;
    case 31:  // cursor down
      if (InTextArea(screen) && screen.cursor_row != screen.text_bottom) ++screen.cursor_row;
      return;
    default: PutPrintable(console, code); return;
  }
}

void AdvanceLine(Console& console) {
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  screen.cursor_column = 1;
  if (screen.cursor_row == screen.height) screen.cursor_row = screen.text_bottom;
  if (screen.cursor_row == screen.text_bottom) {
    ScrollTextArea(screen);
  } else {
    ++screen.cursor_row;
  }
}

void SetCursor(Console& console, int row, int column) {
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  screen.cursor_row = std::clamp(row, 1, screen.height);
  screen.cursor_column = std::clamp(column, 1, screen.width + 1);
}

void Beep(Console& console) {
  // The bell is character 7 on standard output: into the stream when that is
  // redirected (even with a display on the controlling terminal), else the
  // display's own bell.
  if (console.stdout_redirected) {
    if (console.output != nullptr) console.output->Write("\a");
  } else if (console.display != nullptr) {
    console.display->Beep();
  }
}

void ClearScreen(Console& console, int mode) {
  if (mode != -1 && mode != 0 && mode != 1 && mode != 2) RaiseRunTimeError(kIllegalFunctionCall);
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  const ScreenCell blank{' ', screen.attribute};
  const int last_row = mode == 2 ? screen.text_bottom : screen.height;
  for (int row = screen.text_top; row <= last_row; ++row) FillRow(screen, row, blank);
  screen.cursor_row = screen.text_top;
  screen.cursor_column = 1;
}

void SetColor(Console& console, ColorArgument foreground, ColorArgument background,
              ColorArgument border) {
  auto bad = [](ColorArgument a, int top) { return a.present && (a.value < 0 || a.value > top); };
  if (!foreground.present && !background.present && !border.present) {
    RaiseRunTimeError(kIllegalFunctionCall);
  }
  if (bad(foreground, 31) || bad(background, 15) || bad(border, 15)) {
    RaiseRunTimeError(kIllegalFunctionCall);
  }
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  if (foreground.present) screen.foreground = foreground.value;
  if (background.present) screen.background = background.value;
  // The border has no role on a terminal; it stays black.
  screen.attribute = MakeAttribute(screen.foreground, screen.background);
}

void ShowCursor(Console& console, CursorShape shape) {
  SetUpScreen(console);
  console.screen.cursor_visible = true;
  console.screen.cursor_shape = shape;
}

void HideCursor(Console& console) {
  SetUpScreen(console);
  console.screen.cursor_visible = false;
}

void FlushDisplay(Console& console) {
  // Standard output first: when it is the terminal itself, bytes written to it
  // before the screen was drawn must not land on top of the drawing.
  if (console.output != nullptr) console.output->Flush();
  if (console.display != nullptr && console.state.set_up) console.display->Show(console.screen);
}

void OutputChar(Console& console, std::uint8_t code) {
  if (!console.stdout_redirected) {
    WriteChar(console, code);
    return;
  }
  if (console.output == nullptr) return;
  if (code == 13 || code == 10) {
    console.output->Write("\r\n");
    console.stream_column = 1;
  } else if (code != 0) {
    const char byte = static_cast<char>(code);
    console.output->Write(std::string_view(&byte, 1));
    ++console.stream_column;
  }
}

void OutputText(Console& console, std::string_view text) {
  if (!console.stdout_redirected) {
    for (char c : text) WriteChar(console, static_cast<std::uint8_t>(c));
    return;
  }
  if (console.output == nullptr) return;
  // Printable codes as they are, counted by the stream column; a line end
  // (13 or 10) as CR LF; code 0 dropped.
  auto write_run = [&](std::size_t from, std::size_t to) {
    if (to == from) return;
    console.output->Write(text.substr(from, to - from));
    console.stream_column += static_cast<int>(to - from);
  };
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c > 13 || (c != 13 && c != 10 && c != 0)) continue;  // the common case first
    write_run(run_start, i);
    if (c != 0) {
      console.output->Write("\r\n");
      console.stream_column = 1;
    }
    run_start = i + 1;
  }
  write_run(run_start, text.size());
}

int OutputColumn(const Console& console) {
  return console.stdout_redirected ? console.stream_column : console.screen.cursor_column;
}

void WritePlainChar(Console& console, std::uint8_t code) {
  if (console.stdout_redirected) {
    if (console.output == nullptr) return;
    const char byte = static_cast<char>(code);
    console.output->Write(std::string_view(&byte, 1));
    console.stream_column = (code == 13 || code == 10) ? 1 : console.stream_column + 1;
    return;
  }
  SetUpScreen(console);
  TextScreen& screen = console.screen;
  switch (code) {
    case 7: Beep(console); return;
    case 13: screen.cursor_column = 1; return;
    case 10: {
      const int column = screen.cursor_column;
      AdvanceLine(console);
      screen.cursor_column = column;
      return;
    }
    default:
      if (screen.cursor_column > screen.width) AdvanceLine(console);
      screen.Cell(screen.cursor_row, screen.cursor_column).code = code;
      ++screen.cursor_column;
      return;
  }
}

void WritePlainText(Console& console, std::string_view text) {
  if (!console.stdout_redirected) {
    for (char c : text) WritePlainChar(console, static_cast<std::uint8_t>(c));
    return;
  }
  if (console.output == nullptr) return;
  console.output->Write(text);
  // Every code counts one column; a 13 or 10 starts the count again at 1.
  const std::size_t last_line_end = text.find_last_of("\r\n");
  console.stream_column = last_line_end == std::string_view::npos
                              ? console.stream_column + static_cast<int>(text.size())
                              : static_cast<int>(text.size() - last_line_end);
}

}  // namespace veldanor
