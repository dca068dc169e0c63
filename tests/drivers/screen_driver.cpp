// Test driver for the screen end-to-end tests: runs a seeded random sequence
// of console operations on a TerminalDisplay on standard output, then dumps
// the screen model to a file, so that the test can compare it with what the
// terminal shows.
//
//   screen_driver DUMP SEED STEPS [--no-restore] [--colours] [--open-display]
//                 [--wait-key] [--hang] [--leave-raw] [--locale]
//
// --colours writes every foreground 0-31 on background 0 instead of the
// random sequence. --open-display chooses the display as the program does
// (the controlling terminal when standard output is redirected, whose
// printed output then goes to the stream). --wait-key reads one byte from
// standard input after drawing and records it in the dump; --hang never ends;
// --leave-raw ends without putting the terminal settings back; --locale draws
// in the character set of the locale, as the program does. The dump: "W H ROW
// COLUMN VISIBLE SHAPE SCROLLS" on the first line, then one line per row with "code,attribute"
// pairs in hex.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "console/print.h"
#include "console/text_screen.h"
#include "harness/cursor_query.h"
#include "platform/posix/charset.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/terminal_display.h"
#include "platform/posix/terminal_queries.h"

using namespace veldanor;

namespace {

void RandomSequence(Console& console, unsigned seed, int steps) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < steps; ++step) {
    const int op = pick(100);
    if (op < 40) {
      WriteChar(console, static_cast<std::uint8_t>(pick(256)));
    } else if (op < 60) {
      std::string text(static_cast<std::size_t>(pick(4) == 0 ? pick(120) : pick(20)), ' ');
      const bool controls = pick(3) == 0;
      for (char& c : text) c = static_cast<char>(controls ? pick(256) : 32 + pick(224));
      PrintText(console, text,
                pick(3) == 0 ? PrintTerminator::Newline : PrintTerminator::Semicolon);
    } else if (op < 70) {
      const Single values[] = {0.0f, -0.5f, 84.0f, 123.456789f, 1e10f, -3e-20f, 16777215.0f};
      Single value = values[pick(7)];
      if (pick(2) == 0) value = static_cast<Single>(random()) / 1000.0f - 2e6f;
      PrintNumber(console, value,
                  pick(3) == 0 ? PrintTerminator::Newline : PrintTerminator::Semicolon);
    } else if (op < 78) {
      if (pick(4) == 0) {
        SetColor(console, Given(pick(32)), Given(pick(16)));
      } else {
        SetColor(console, Given(pick(32)));
      }
    } else if (op < 80) {
      ClearScreen(console, pick(2) == 0 ? -1 : 2);
    } else if (op < 85) {
      SetCursor(console, 1 + pick(console.screen.height), 1 + pick(console.screen.width + 1));
    } else if (op < 90) {
      if (pick(2) == 0) {
        ShowCursor(console, pick(2) == 0 ? CursorShape::Underline : CursorShape::Block);
      } else {
        HideCursor(console);
      }
    } else {
      FlushDisplay(console);
    }
  }
}

void AllColours(Console& console) {
  ClearScreen(console);
  for (int fg = 0; fg < 32; ++fg) {
    SetColor(console, Given(fg));
    char label[8];
    std::snprintf(label, sizeof label, "%02d#", fg);
    PrintText(console, label, fg % 8 == 7 ? PrintTerminator::Newline : PrintTerminator::Semicolon);
  }
}

bool Dump(const Console& console, const char* path, int key) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  const TextScreen& s = console.screen;
  std::fprintf(file, "%d %d %d %d %d %d %llu %d\n", s.width, s.height, s.cursor_row,
               s.cursor_column, s.cursor_visible ? 1 : 0, static_cast<int>(s.cursor_shape),
               static_cast<unsigned long long>(s.scroll_count), key);
  for (int row = 1; row <= s.height; ++row) {
    for (int column = 1; column <= s.width; ++column) {
      const ScreenCell& cell = s.Cell(row, column);
      std::fprintf(file, "%s%02x,%02x", column > 1 ? " " : "", cell.code, cell.attribute);
    }
    std::fputc('\n', file);
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DUMP SEED STEPS [--no-restore] [--colours]\n", argv[0]);
    return 2;
  }
  bool restore = true, colours = false, open_display = false, wait_key = false;
  bool leave_raw = false, locale = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-restore") == 0) restore = false;
    if (std::strcmp(argv[i], "--colours") == 0) colours = true;
    if (std::strcmp(argv[i], "--open-display") == 0) open_display = true;
    if (std::strcmp(argv[i], "--wait-key") == 0) wait_key = true;
    if (std::strcmp(argv[i], "--leave-raw") == 0) leave_raw = true;
    if (std::strcmp(argv[i], "--locale") == 0) locale = true;
    if (std::strcmp(argv[i], "--hang") == 0) {
      for (;;) ::pause();
    }
  }
  // A minimal raw mode: no echo, no line buffering, no output processing.
  termios saved{}, raw{};
  const bool tty = ::tcgetattr(0, &saved) == 0;
  if (tty) {
    raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  Console console;
  platform::PosixOutputStream output(1);
  const platform::TerminalCharset charset =
      locale ? platform::LocaleCharset() : platform::TerminalCharset{};
  const platform::TerminalProfile profile{platform::TerminalFamily::Xterm,
                                          charset.utf8 ? nullptr : &charset.glyphs, nullptr};
  std::unique_ptr<platform::TerminalDisplay> display =
      open_display ? platform::OpenDisplay(profile)
                   : std::make_unique<platform::TerminalDisplay>(1, false, profile);
  if (display == nullptr) return 3;
  const int terminal = display->fd();
  console.stdout_redirected = !platform::IsTerminal(1);
  const platform::TerminalSize size = platform::QueryTerminalSize(terminal);
  console.state.width = size.width;
  console.state.height = size.height;
  std::string typed_ahead;  // keys that came before the cursor report
  if (tty) {
    if (auto position = veldanor::testkit::QueryCursorPosition(0, terminal, 200, &typed_ahead)) {
      console.state.start_row = position->row;
      console.state.start_column = position->column;
    }
  }
  console.output = &output;
  console.display = display.get();
  SetUpScreen(console);
  if (colours) {
    AllColours(console);
  } else {
    RandomSequence(console, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                   std::atoi(argv[3]));
  }
  FlushDisplay(console);
  int key = -1;
  if (wait_key) {
    unsigned char byte = 0;
    if (!typed_ahead.empty()) {
      key = static_cast<unsigned char>(typed_ahead[0]);
    } else if (::read(0, &byte, 1) == 1) {
      key = byte;
    }
  }
  const bool dumped = Dump(console, argv[1], key);
  if (restore) display->Restore();
  if (tty && !leave_raw) ::tcsetattr(0, TCSANOW, &saved);
  if (!restore) std::_Exit(dumped ? 0 : 1);  // leaves the terminal as drawn
  return dumped ? 0 : 1;
}
