// Run-time errors and the break. A failing operation raises its error where
// it finds it (RaiseRunTimeError); the line editor raises the break the same
// way (BreakStop), with the break's message as its code. Either unwinds as a
// RunTimeError to the one place of the run that catches it, writes the report
// and chooses the exit status (runtime/run.h). Checks whose failure the
// caller handles itself (the number parse) return their error instead.
#pragma once

#include <cstdint>

namespace veldanor {

// class * 256 + number; a class of 0 stands for class 10h (numbered errors).
using MessageCode = std::uint16_t;

inline constexpr MessageCode kNoError = 0;  // no error: never raised
inline constexpr MessageCode kIllegalFunctionCall = 5;
inline constexpr MessageCode kOverflow = 6;
inline constexpr MessageCode kDivisionByZero = 11;
inline constexpr MessageCode kTypeMismatch = 13;
inline constexpr MessageCode kInputPastEndOfFile = 62;
// The break's message, "*Break*" (message_table.h), and its code when raised.
inline constexpr MessageCode kBreakMessage = 0x800D;

// What RaiseRunTimeError and BreakStop throw.
struct RunTimeError {
  MessageCode code;
};

[[noreturn]] void RaiseRunTimeError(MessageCode code);

// The user break (Ctrl+C, Ctrl+Break, SIGINT) read by the line editor: a
// RunTimeError whose code is the break's message (kBreakMessage).
[[noreturn]] void BreakStop();

// Where in the dialogue the operation now running was invoked, shown in the
// error report as two groups of four hex digits. The dialogue sets it before
// each step; the report reads it.
struct ErrorLocation {
  std::uint16_t area = 0;
  std::uint16_t offset = 0;
};
void SetErrorLocation(ErrorLocation location);
ErrorLocation CurrentErrorLocation();

}  // namespace veldanor
