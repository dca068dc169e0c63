// The error report, the start-up failure form, the exit prompt and the break
// stop. Everything here is written as plain characters with no colour of its
// own, so on the screen each character keeps the attribute of its cell.
#include "runtime/error_report.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "console/text_screen.h"
#include "runtime/message_table.h"
#include "console/number_environment.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

// The pause before the exit prompt waits: keys typed until then are discarded.
constexpr long kExitPromptPauseNanoseconds = 200'000'000;

void WritePlainText(Console& console, std::string_view text) {
  for (char c : text) WritePlainChar(console, static_cast<std::uint8_t>(c));
}

// CR LF: column 1 of the next row of the text area.
void WriteLineEnd(Console& console) {
  WritePlainChar(console, 13);
  WritePlainChar(console, 10);
}

void Pause(long nanoseconds) {
  timespec left{0, nanoseconds};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void WriteErrorReport(Console& console, MessageCode code, ErrorLocation location) {
  WriteLineEnd(console);
  PrintMessage(console, code);
  if (code < kStartUpFailureClass) {
    if (code < 0x9400) PrintMessage(console, kInPiece);
    PrintMessage(console, kModulePiece);
    WritePlainText(console, kModuleName);
    PrintMessage(console, kAtAddressPiece);
    char digits[10];
    std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(location.area),
                  static_cast<unsigned>(location.offset));
    WritePlainText(console, digits);
  }
  WriteLineEnd(console);
}

void ReportRunTimeError(MessageCode code) {
  pending_error_code = code;
  ResetNumberEnvironment();
  if (Console* console = FrameConsole()) {
    WriteErrorReport(*console, code, CurrentErrorLocation());
    FlushDisplay(*console);
  }
  ShutDown(kExitFailed);
}

void WriteStartUpFailure(OutputStream& output, MessageCode code) {
  output.Write("\r\n");
  output.Write(LookUpMessage(code).value_or(""));
  output.Write("\r\n");
  output.Flush();
}

void FailStartUp(OutputStream& output, MessageCode code) {
  WriteStartUpFailure(output, code);
  pending_error_code = code;
  ShutDown(kExitFailed);
}

void ShowExitPrompt(Console& console) {
  if (console.stdin_redirected || console.stdout_redirected) return;
  WriteLineEnd(console);
  PrintMessage(console, kExitPrompt);
  FlushDisplay(console);
  Pause(kExitPromptPauseNanoseconds);
  if (console.keys != nullptr) {
    console.keys->DiscardKeys();
    // Any key serves, the break keys included; the end of input ends the wait too.
    console.keys->ReadKey();
  }
  WriteLineEnd(console);
  FlushDisplay(console);
}

void BreakStop(Console& console) {
  if (console.keys != nullptr) console.keys->DiscardKeys();
  pending_error_code = kBreakMessage;
  PrintMessage(console, kBreakMessage);
  FlushDisplay(console);
  ShutDown(kExitFailed);
}

}  // namespace veldanor
