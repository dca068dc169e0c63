// Raising numbered run-time errors and the break. A failing operation calls
// RaiseRunTimeError and does not get control back: the code goes to the error
// hook when one is set (the number input uses it while it converts a field),
// otherwise to the fatal handler that start-up installs (report, then end).
// The line editor calls RaiseBreak for the break key, which goes to the break
// handler (the break stop). This is the primitive that the console builds
// on: it knows nothing of the console; the handlers that start-up installs
// carry the console they write to.
#pragma once

#include <cstdint>
#include <functional>

namespace veldanor {

// class * 256 + number; a class of 0 stands for class 10h (numbered errors).
using MessageCode = std::uint16_t;

inline constexpr MessageCode kNoError = 0;  // no error: never raised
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

// The error hook must not return: it throws.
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

// Installed by start-up: reports the error and ends the program; it must not
// return. An empty handler (the default) makes RaiseRunTimeError throw
// RunTimeError instead.
using FatalErrorHandler = std::function<void(MessageCode)>;
void SetFatalErrorHandler(FatalErrorHandler handler);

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
// run-time frame installs the break stop ("*Break*", exit prompt, end), which
// must not return; with none installed RaiseBreak throws BreakRequested (unit
// tests catch it).
struct BreakRequested {};
using BreakHandler = std::function<void()>;
[[noreturn]] void RaiseBreak();
void SetBreakHandler(BreakHandler handler);

}  // namespace veldanor
