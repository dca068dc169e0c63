// Raising numbered run-time errors. A failing operation calls
// RaiseRunTimeError and does not get control back: the code goes to the error
// hook when one is set (the number input uses it while it converts a field),
// otherwise to the fatal handler that start-up installs (report, then end).
#pragma once

#include <cstdint>

namespace veldanor {

// class * 256 + number; a class of 0 stands for class 10h (numbered errors).
using MessageCode = std::uint16_t;

inline constexpr MessageCode kIllegalFunctionCall = 5;
inline constexpr MessageCode kOverflow = 6;
inline constexpr MessageCode kDivisionByZero = 11;
inline constexpr MessageCode kTypeMismatch = 13;
inline constexpr MessageCode kInputPastEndOfFile = 62;

// What RaiseRunTimeError throws when neither a hook nor a fatal handler takes
// the code (unit tests catch it), and what the number input's hook throws to
// get back to its redo step.
struct RunTimeError {
  MessageCode code;
};

// A hook or handler must not return: it throws or ends the process.
using ErrorHandler = void (*)(MessageCode);

[[noreturn]] void RaiseRunTimeError(MessageCode code);

// The single error hook; nullptr clears it.
void SetErrorHook(ErrorHandler hook);
ErrorHandler CurrentErrorHook();

// Sets the hook for the lifetime of the object, puts the previous one back.
class ErrorHookScope {
 public:
  explicit ErrorHookScope(ErrorHandler hook) : previous_(CurrentErrorHook()) { SetErrorHook(hook); }
  ~ErrorHookScope() { SetErrorHook(previous_); }
  ErrorHookScope(const ErrorHookScope&) = delete;
  ErrorHookScope& operator=(const ErrorHookScope&) = delete;

 private:
  ErrorHandler previous_;
};

// Installed by start-up: reports the error and ends the program. nullptr
// (the default) makes RaiseRunTimeError throw RunTimeError instead.
void SetFatalErrorHandler(ErrorHandler handler);

// Where in the dialogue the operation now running was invoked, shown in the
// error report as two groups of four hex digits. The dialogue sets it before
// each step; the report reads it.
struct ErrorLocation {
  std::uint16_t area = 0;
  std::uint16_t offset = 0;
};
void SetErrorLocation(ErrorLocation location);
ErrorLocation CurrentErrorLocation();

// The user break (Ctrl+C, Ctrl+Break, SIGINT) read by the line editor. The
// run-time frame installs the break stop ("*Break*", exit prompt, end); with
// none installed RaiseBreak throws BreakRequested (unit tests catch it).
struct Console;
struct BreakRequested {};
using BreakHandler = void (*)(Console&);
[[noreturn]] void RaiseBreak(Console& console);
void SetBreakHandler(BreakHandler handler);

}  // namespace veldanor
