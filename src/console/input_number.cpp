// The number request, step by step: prompt, line, carriage return, field,
// and on a bad line the redo rows. The error hook is set only while the
// field is parsed and converted, so that an error raised meanwhile comes
// back here instead of ending the program.
#include "console/input_number.h"

#include "console/line_editor.h"
#include "console/number_parse.h"
#include "console/text_screen.h"
#include "runtime/errors/message_table.h"
#include "runtime/errors/run_time_error.h"

namespace veldanor {
namespace {

// The carriage return after Enter. With standard output redirected it goes
// into the stream and also moves the screen cursor to a new row, where the
// echo of the next line will start (unless the editing is not shown at all).
void CarriageReturnAfterEnter(Console& console) {
  OutputChar(console, 13);
  if (console.stdout_redirected && !console.stdin_redirected) AdvanceLine(console);
}

[[noreturn]] void ThrowToRequest(MessageCode code) {
  throw RunTimeError{code};
}

}  // namespace

Single InputNumber(Console& console, std::string_view prompt, std::uint8_t flags) {
  for (;;) {
    // Steps 1 and 2: the prompt, with no new row first even when it does not
    // fit on this one, and "? " unless NoQuestionMark.
    OutputText(console, prompt);
    if ((flags & NoQuestionMark) == 0) OutputText(console, "? ");
    // Step 3: the line, typed and edited behind the prompt.
    const LineBuffer line = LineEditor(console);
    // Step 4: the cursor to a new row, unless StayOnLine.
    if ((flags & StayOnLine) == 0) CarriageReturnAfterEnter(console);

    // Step 5: the field from the line's first character, rounded to Single,
    // with the error hook set for just that time: "Overflow" and "Type
    // mismatch" (or any other error raised meanwhile) come back here.
    MessageCode error = kNoError;
    try {
      const ErrorHookScope hook(ThrowToRequest);
      const NumericField field = ParseNumericField(line.text.data(), 0);
      const Single value = ConvertToSingle(field.value);
      if (field.terminator == 0) return value;
    } catch (const RunTimeError& raised) {
      error = raised.code;
    }

    // Step 6: the redo rows, after the error's own row when there was one.
    if (error != kNoError) {
      OutputChar(console, 13);
      OutputText(console, MessageText(error));
    }
    OutputChar(console, 13);
    OutputText(console, FixedMessageText(kRedoFromStart));
    OutputChar(console, 13);
  }
}

}  // namespace veldanor
