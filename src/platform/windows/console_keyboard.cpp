/*
 * Gives out keys in a fixed order: a pending break, then the repeats left from the last key event,
 * then the input buffer. KeyWaiting and ReadKey both go through SkipToKey, so even a mere check
 * can drop keyless records and run on_resize.
 */
#include "platform/windows/console_keyboard.h"

#include <utility>

#include "platform/windows/console_keys.h"

namespace veldanor::platform::windows {

ConsoleKeySource::ConsoleKeySource(ConsoleInputPort& port, std::function<void()> on_resize)
    : port_(port), on_resize_(std::move(on_resize)) {}

bool ConsoleKeySource::SkipToKey() {
  for (;;) {
    const std::optional<ConsoleInputEvent> event = port_.Peek();
    if (!event) return false;
    if (event->kind == ConsoleInputEvent::Kind::Key && TranslateKeyEvent(event->key)) return true;
    port_.Drop();
    if (event->kind == ConsoleInputEvent::Kind::BufferSize && on_resize_) on_resize_();
  }
}

bool ConsoleKeySource::KeyWaiting() {
  return port_.BreakWaiting() || repeats_left_ > 0 || SkipToKey();
}

std::optional<Key> ConsoleKeySource::ReadKey() {
  for (;;) {
    if (port_.TakeBreak()) return kBreakKey;
    if (repeats_left_ > 0) {
      --repeats_left_;
      return repeated_;
    }
    if (SkipToKey()) {
      // SkipToKey has just left a key event at the front, so Peek holds a value here.
      const ConsoleKeyEvent event = port_.Peek()->key;
      port_.Drop();
      // A count of 3 returns the key now and leaves 2 for later calls.
      repeated_ = TranslateKeyEvent(event);
      // A repeat count of 0 is taken as one key.
      repeats_left_ = event.repeat_count > 1 ? event.repeat_count - 1 : 0;
      return repeated_;
    }
    // A wake may bring no key, so the loop checks everything again.
    if (port_.Failed() || port_.Wait() == ConsoleInputPort::Wake::Failed) return std::nullopt;
  }
}

void ConsoleKeySource::DiscardKeys() {
  port_.DropAll();
  repeats_left_ = 0;
  port_.TakeBreak();
}

}  // namespace veldanor::platform::windows
