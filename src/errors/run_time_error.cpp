/*
 * Throws errors and the break as one exception type, and holds the current error location.
 */
#include "errors/run_time_error.h"

namespace veldanor {
namespace {
// Static storage: unwinding leaves the last value set readable at the catch.
ErrorLocation error_location;
}  // namespace

void RaiseRunTimeError(MessageCode code) {
  throw RunTimeError{code};
}

void BreakStop() {
  throw RunTimeError{kBreakMessage};
}

void SetErrorLocation(ErrorLocation location) {
  error_location = location;
}
ErrorLocation CurrentErrorLocation() {
  return error_location;
}

}  // namespace veldanor
