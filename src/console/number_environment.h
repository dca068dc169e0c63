// The number environment of the run: the NO87 choice between the hardware
// and the software 64-bit-significand arithmetic of extended_arithmetic.h,
// the floating-point settings made at start-up and put back at the end, and
// the mapping of floating-point exceptions to run-time errors. Start-up sets
// it up and puts it back; the number parser asks which arithmetic to use; a
// run-time error report resets it.
#pragma once

#include <string>

#include "runtime/errors/run_time_error.h"

namespace veldanor {

struct No87Setting {
  bool found = false;  // an entry beginning with exactly "NO87=" exists
  std::string echo;    // its value after leading blanks; empty: nothing to echo
};

// Finds the first entry of a nullptr-terminated environment (as environ)
// that begins with "NO87=" (upper case only). environment may be nullptr.
No87Setting ReadNo87(const char* const* environment);

// Saves the current floating-point environment, then sets rounding to
// nearest with no exception pending and (on x87) 64-bit precision. With
// use_software, or where the platform has no 64-bit-significand long double,
// the decimal conversion uses the software arithmetic.
void SetUpNumberEnvironment(bool use_software);
bool UsingSoftwareArithmetic();

// Back to the start-up settings (rounding to nearest, nothing pending), as
// after a run-time error; keeps the hardware/software choice.
void ResetNumberEnvironment();

// Puts back the floating-point environment saved by SetUpNumberEnvironment.
void RestoreNumberEnvironment();

// The three floating-point exceptions that are not masked, and the run-time
// error each one becomes.
enum class FloatingPointException { InvalidOperation, DivisionByZero, Overflow };
MessageCode ErrorForException(FloatingPointException exception);
[[noreturn]] void RaiseFloatingPointException(FloatingPointException exception);

}  // namespace veldanor
