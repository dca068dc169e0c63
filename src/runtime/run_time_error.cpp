// The raise path of run-time errors: hook first, then the fatal handler.
#include "runtime/run_time_error.h"

namespace veldanor {
namespace {
ErrorHandler error_hook = nullptr;
ErrorHandler fatal_handler = nullptr;
ErrorLocation error_location;
BreakHandler break_handler = nullptr;
}  // namespace

void RaiseRunTimeError(MessageCode code) {
  if (error_hook != nullptr) error_hook(code);
  if (fatal_handler != nullptr) fatal_handler(code);
  // Neither took the code (or one of them returned by mistake): unwind.
  throw RunTimeError{code};
}

void SetErrorHook(ErrorHandler hook) { error_hook = hook; }
ErrorHandler CurrentErrorHook() { return error_hook; }
void SetFatalErrorHandler(ErrorHandler handler) { fatal_handler = handler; }
void SetErrorLocation(ErrorLocation location) { error_location = location; }
ErrorLocation CurrentErrorLocation() { return error_location; }

void RaiseBreak(Console& console) {
  if (break_handler != nullptr) break_handler(console);
  throw BreakRequested{};
}

void SetBreakHandler(BreakHandler handler) { break_handler = handler; }

}  // namespace veldanor
