// The floating-point environment of the run. The exceptions that are
// run-time errors (invalid operation, division by zero, overflow) are
// detected by the arithmetic steps themselves and raised with
// RaiseFloatingPointException; no signal handler is involved.
#include "console/number_environment.h"

#include <cfenv>

namespace veldanor {
namespace {

std::fenv_t saved_environment;
bool environment_saved = false;

struct ExceptionError {
  FloatingPointException exception;
  MessageCode code;
};
constexpr ExceptionError kExceptionErrors[] = {
    {FloatingPointException::InvalidOperation, kOverflow},
    {FloatingPointException::DivisionByZero, kDivisionByZero},
    {FloatingPointException::Overflow, kOverflow},
};

}  // namespace

void SetUpNumberEnvironment() {
  if (!environment_saved) {
    std::fegetenv(&saved_environment);
    environment_saved = true;
  }
  ResetNumberEnvironment();
}

void ResetNumberEnvironment() {
  // The default environment: round to nearest, all flags clear, and on x86
  // the x87 unit at its 64-bit precision.
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
}

void RestoreNumberEnvironment() {
  if (!environment_saved) return;
  std::fesetenv(&saved_environment);
  environment_saved = false;
}

MessageCode ErrorForException(FloatingPointException exception) {
  for (const ExceptionError& entry : kExceptionErrors) {
    if (entry.exception == exception) return entry.code;
  }
  return kOverflow;
}

void RaiseFloatingPointException(FloatingPointException exception) {
  ResetNumberEnvironment();
  RaiseRunTimeError(ErrorForException(exception));
}

}  // namespace veldanor
