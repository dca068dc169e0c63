// The raise paths of run-time errors (hook first, then the fatal handler)
// and of the break.
#include "runtime/errors/run_time_error.h"

#include <utility>

namespace veldanor {
namespace {
ErrorHandler error_hook = nullptr;
FatalErrorHandler fatal_error_handler;
ErrorLocation error_location;
BreakHandler break_handler;
}  // namespace

void RaiseRunTimeError(MessageCode code) {
  if (error_hook != nullptr) error_hook(code);
  if (fatal_error_handler) fatal_error_handler(code);
  // Neither took the code (or one of them returned by mistake): unwind.
  throw RunTimeError{code};
}

void SetErrorHook(ErrorHandler hook) {
  error_hook = hook;
}
ErrorHandler CurrentErrorHook() {
  return error_hook;
}
void SetFatalErrorHandler(FatalErrorHandler handler) {
  fatal_error_handler = std::move(handler);
}
void SetErrorLocation(ErrorLocation location) {
  error_location = location;
}
ErrorLocation CurrentErrorLocation() {
  return error_location;
}

void RaiseBreak() {
  if (break_handler) break_handler();
  throw BreakRequested{};
}

void SetBreakHandler(BreakHandler handler) {
  break_handler = std::move(handler);
}

}  // namespace veldanor
