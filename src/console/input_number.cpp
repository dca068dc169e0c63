// The number request, step by step: prompt, line, carriage return, field,
// and on a bad line the redo rows. The error hook is set only while the
// field is parsed and converted, so that an error raised meanwhile comes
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

// The typed number, or the run-time error that its parsing or conversion
// raised.
struct TypedNumber {
  Single value = 0;
  std::uint8_t terminator = 0;
  MessageCode error = kNoError;
};

// Step 5: the field parsed from the line's first character and rounded to
// Single, with the error hook set. "Overflow" and "Type mismatch", the
// field's own errors, come back as values from the Try forms (a line of
// them costs no unwinding); any other error raised meanwhile reaches the
// hook, which brings it here as well.
TypedNumber ReadTypedNumber(const LineBuffer& line) {
  try {
    const ErrorHookScope hook(ThrowToRequest);
    const FieldOutcome parsed = TryParseNumericField(line.text.data(), 0);
    if (parsed.error != kNoError) return {.error = parsed.error};
    const std::optional<Single> value = TryConvertToSingle(parsed.field.value);
    if (!value) return {.error = kOverflow};
    return {.value = *value, .terminator = parsed.field.terminator};
  } catch (const RunTimeError& raised) {
    return {.error = raised.code};
  }
}

}  // namespace

Single InputNumber(Console& console, std::string_view prompt, std::uint8_t flags) {
  for (;;) {
    // No new row first, even when the prompt does not fit on this one.
    OutputText(console, prompt);
    if ((flags & NoQuestionMark) == 0) OutputText(console, "? ");
    const LineBuffer line = LineEditor(console);
    if ((flags & StayOnLine) == 0) CarriageReturnAfterEnter(console);

    const TypedNumber number = ReadTypedNumber(line);
    if (number.error == kNoError && number.terminator == 0) return number.value;

    // Step 6, after the error's own row when there was one.
    if (number.error != kNoError) {
      OutputChar(console, 13);
      OutputText(console, MessageText(number.error));
    }
    OutputChar(console, 13);
    OutputText(console, FixedMessageText(kRedoFromStart));
    OutputChar(console, 13);
  }
}

}  // namespace veldanor
