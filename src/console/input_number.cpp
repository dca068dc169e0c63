// The number request: prompt, line, carriage return, field, and on a bad
// line the redo rows.
#include "console/input_number.h"

#include "console/line_editor.h"
#include "console/number_parse.h"
#include "console/text_screen.h"
#include "errors/message_table.h"

namespace veldanor {
namespace {

// The carriage return after Enter. With standard output redirected it goes
// into the stream and also moves the screen cursor to a new row, where the
// echo of the next line will start (unless the editing is not shown at all).
void CarriageReturnAfterEnter(Console& console) {
  OutputChar(console, 13);
  if (console.stdout_redirected && !console.stdin_redirected) AdvanceLine(console);
}

// The field from the line's first character, rounded to Single; its error,
// or kNoError with a terminator other than the line's end, asks again.
struct LineValue {
  Single value = 0;
  MessageCode error = kNoError;
  bool complete = false;
};

LineValue ReadLineValue(const LineBuffer& line, DecimalArithmetic arithmetic) {
  const NumericField field = ParseNumericField(line.text.data(), 0, arithmetic);
  if (field.error != kNoError) return {.error = field.error};
  const SingleValue single = ConvertToSingle(field.value);
  return {.value = single.value, .error = single.error, .complete = field.terminator == 0};
}

}  // namespace

Single InputNumber(Console& console, std::string_view prompt, std::uint8_t flags) {
  for (;;) {
    // The prompt, with no new row first even when it does not fit on this
    // one, and "? " unless NoQuestionMark.
    OutputText(console, prompt);
    if ((flags & NoQuestionMark) == 0) OutputText(console, "? ");
    const LineBuffer line = LineEditor(console);
    if ((flags & StayOnLine) == 0) CarriageReturnAfterEnter(console);

    const LineValue read = ReadLineValue(line, console.arithmetic);
    if (read.error == kNoError && read.complete) return read.value;

    // The redo rows, after the error's own row when there was one.
    if (read.error != kNoError) {
      OutputChar(console, 13);
      OutputText(console, MessageText(read.error));
    }
    OutputChar(console, 13);
    OutputText(console, FixedMessageText(kRedoFromStart));
    OutputChar(console, 13);
  }
}

}  // namespace veldanor
