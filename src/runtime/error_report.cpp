// The error report and the start-up failure form.
#include "runtime/error_report.h"

#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "console/text_screen.h"
#include "errors/message_table.h"

namespace veldanor {

void PrintMessage(Console& console, MessageCode code) {
  WritePlainText(console, MessageText(code));
}

void WriteLineEnd(Console& console) {
  WritePlainChar(console, 13);
  WritePlainChar(console, 10);
}

void WriteErrorReport(Console& console, MessageCode code, ErrorLocation location) {
  WriteLineEnd(console);
  PrintMessage(console, code);
  // The code is compared as given, without the class mapping of MessageText, so a plain number
  // such as 11 passes both tests: "Division by zero in module VELDANOR at address 0001:00A0".
  if (code < kStartUpFailureClass) {
    if (code < 0x9400) WritePlainText(console, FixedMessageText(kInPiece));
    WritePlainText(console, FixedMessageText(kModulePiece));
    WritePlainText(console, kModuleName);
    WritePlainText(console, FixedMessageText(kAtAddressPiece));
    // Each 16-bit half takes exactly four hex digits, so 4 + 1 + 4 characters and the closing zero
    // fill the buffer.
    char digits[10];
    std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(location.area),
                  static_cast<unsigned>(location.offset));
    WritePlainText(console, digits);
  }
  WriteLineEnd(console);
}

void WriteStartUpFailure(OutputStream& output, MessageCode code) {
  output.Write("\r\n");
  output.Write(MessageText(code));
  output.Write("\r\n");
  // FailStartUp goes on to ShutDown without a console, which then flushes nothing, so the text
  // must go out here.
  output.Flush();
}

}  // namespace veldanor
