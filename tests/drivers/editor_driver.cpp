// Runs number requests on the real terminal (raw mode, the terminal key
// source, the terminal display), for the end-to-end tests of the line
// editor. Each argument is one prompt; after each accepted number the value
// is printed as "=value" on the next row (through the printed-output path,
// so into standard output when that is redirected). The break ends with "*Break*" and
// status 3; the end of input with status 4.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/input_number.h"
#include "console/text_screen.h"
#include "errors/message_table.h"
#include "errors/run_time_error.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/raw_mode.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/terminal_display.h"
#include "platform/posix/terminal_queries.h"

namespace {

void Print(veldanor::Console& console, std::string_view text) {
  for (char c : text) veldanor::OutputChar(console, static_cast<std::uint8_t>(c));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veldanor;
  Console console;
  console.stdin_redirected = !platform::IsTerminal(0);
  console.stdout_redirected = !platform::IsTerminal(1);
  const platform::TerminalSize size =
      platform::QueryTerminalSize(console.stdout_redirected ? 0 : 1);
  console.state.width = size.width;
  console.state.height = size.height;
  platform::RawModeGuard raw_mode(0);
  platform::TerminalKeySource terminal_keys(0);
  platform::StreamKeySource stream_keys(0);
  platform::PosixOutputStream output(1);
  std::unique_ptr<platform::TerminalDisplay> display = platform::OpenDisplay();
  console.display = display.get();
  console.keys = console.stdin_redirected ? static_cast<KeySource*>(&stream_keys) : &terminal_keys;
  console.output = &output;
  ClearScreen(console);
  int status = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      const Single value = InputNumber(console, argv[i], NoQuestionMark);
      char text[64];
      std::snprintf(text, sizeof text, "=%.9g", static_cast<double>(value));
      Print(console, text);
      OutputChar(console, 13);
    }
  } catch (const RunTimeError& error) {
    if (error.code == kBreakMessage) {
      for (char c : std::string_view("*Break*"))
        WritePlainChar(console, static_cast<std::uint8_t>(c));
      status = 3;
    } else {
      status = error.code == kInputPastEndOfFile ? 4 : 5;
    }
  }
  Print(console, "#");  // the end marker the tests wait for
  FlushDisplay(console);
  return status;
}
