/*
 * Lends the display to the Console as a raw pointer while the guard keeps ownership; the
 * destructor then draws, collects answers and restores, in that order.
 */
#include "platform/posix/display_guard.h"

#include <new>
#include <utility>

namespace veldanor::platform {

TerminalDisplayGuard::TerminalDisplayGuard(Console& console,
                                           std::unique_ptr<TerminalDisplay> display,
                                           TerminalKeySource* answering_keys, bool& memory_failed)
    : console_(console),
      display_(std::move(display)),
      answering_keys_(answering_keys),
      memory_failed_(memory_failed) {
  console_.display = display_.get();
}

TerminalDisplayGuard::~TerminalDisplayGuard() {
  // False without a display or before the console is set up: drawing and Restore are then skipped,
  // but answers are still awaited.
  const bool in_use = display_ != nullptr && console_.state.set_up;
  if (in_use && !memory_failed_) {
    try {
      display_->Show(console_.screen);
    } catch (const std::bad_alloc&) {
      memory_failed_ = true;
    }
  }
  if (answering_keys_ != nullptr) {
    if (in_use && display_->last_update_scrolled()) {
      answering_keys_->AwaitTerminalCaughtUp();
    } else {
      answering_keys_->AwaitAnswers();
    }
  }
  if (in_use) {
    try {
      display_->Restore();
    } catch (const std::bad_alloc&) {
      // The reserve is free now (runtime/out_of_memory.h): a second
      // try has memory, or ends the run at once.
      memory_failed_ = true;
      display_->Restore();
    }
  }
  // Members are destroyed after this body, so the Console must drop its pointer before display_
  // frees the object.
  console_.display = nullptr;
}

}  // namespace veldanor::platform
