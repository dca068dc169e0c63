// The number environment of the run: the floating-point settings made at
// start-up and put back at the end, and the mapping of floating-point
// exceptions to run-time errors. Start-up holds a NumberEnvironmentGuard; a
// run-time error report resets it. (The choice of the decimal arithmetic is
// the console's, console.h.)
#pragma once

#include "errors/run_time_error.h"

namespace veldanor {

// Saves the current floating-point environment, then sets rounding to
// nearest with no exception pending and (on x87) 64-bit precision.
void SetUpNumberEnvironment();

// Back to the start-up settings (rounding to nearest, nothing pending), as
// after a run-time error.
void ResetNumberEnvironment();

// Puts back the floating-point environment saved by SetUpNumberEnvironment.
void RestoreNumberEnvironment();

// Start-up's guard of the number environment: set up for the life of the
// object, put back by its destructor.
class NumberEnvironmentGuard {
 public:
  NumberEnvironmentGuard() { SetUpNumberEnvironment(); }
  ~NumberEnvironmentGuard() { RestoreNumberEnvironment(); }
  NumberEnvironmentGuard(const NumberEnvironmentGuard&) = delete;
  NumberEnvironmentGuard& operator=(const NumberEnvironmentGuard&) = delete;
};

// The three floating-point exceptions that are not masked, and the run-time
// error each one becomes.
enum class FloatingPointException { InvalidOperation, DivisionByZero, Overflow };
MessageCode ErrorForException(FloatingPointException exception);
[[noreturn]] void RaiseFloatingPointException(FloatingPointException exception);

}  // namespace veldanor
