// The number request, step by step: prompt, line, carriage return, field,
// and on a bad line the redo rows. The error hook is set only while the
// field is parsed and converted, so that "Overflow" and "Type mismatch" come
// back here instead of ending the program.
#include "console/input_number.h"

#include <optional>

#include "console/line_editor.h"
#include "console/number_parse.h"
#include "console/text_screen.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

namespace veldanor {
namespace {

void OutputText(Console& console, std::string_view text) {
  for (char c : text) OutputChar(console, static_cast<std::uint8_t>(c));
}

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
    // No new row first, even when the prompt does not fit on this one.
    OutputText(console, prompt);
    if ((flags & NoQuestionMark) == 0) OutputText(console, "? ");
    const LineBuffer line = LineEditor(console);
    if ((flags & StayOnLine) == 0) CarriageReturnAfterEnter(console);

    std::optional<MessageCode> error;
    NumericField field{};
    Single value = 0;
    try {
      const ErrorHookScope hook(ThrowToRequest);
      field = ParseNumericField(line.text.data(), 0);
      value = ConvertToSingle(field.value);
    } catch (const RunTimeError& raised) {
      error = raised.code;
    }
    if (!error && field.terminator == 0) return value;

    if (error) {
      OutputChar(console, 13);
      OutputText(console, MessageText(*error));
    }
    OutputChar(console, 13);
    OutputText(console, MessageText(kRedoFromStart));
    OutputChar(console, 13);
  }
}

}  // namespace veldanor
