// The keyboard of a Windows console: the key events of its input buffer, as
// the PC keyboard's keys (console_keys.h), and the break that a Ctrl+C or
// Ctrl+Break control event leaves (the console's processed input is off,
// so Ctrl+C comes as a key; Ctrl+Break always comes as a control event).
// Records are read one at a time and a key is taken out of the buffer only
// when it is read, so the keys typed beyond the last one the program uses
// are left for the next program. A change of the buffer's size asks for the
// screen to be drawn again. Start-up makes it on the console's input port
// (win32_console.h); the tests give it recorded events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/ports.h"
#include "platform/windows/console_ports.h"

namespace veldanor::platform::windows {

class ConsoleKeySource final : public KeySource {
 public:
  // on_resize: run when the screen buffer changed its size (start-up passes
  // the repaint); may be empty.
  explicit ConsoleKeySource(ConsoleInputPort& port, std::function<void()> on_resize = {});

  bool KeyWaiting() override;
  // Waits for a key; std::nullopt when the console's input is gone.
  std::optional<Key> ReadKey() override;
  void DiscardKeys() override;

 private:
  // Takes the records that give no key off the front of the buffer (running
  // on_resize for a change of size); true when a key event is at the front.
  bool SkipToKey();

  ConsoleInputPort& port_;
  std::function<void()> on_resize_;
  // A key event with a repeat count gives its key that many times.
  std::optional<Key> repeated_;
  std::uint16_t repeats_left_ = 0;
};

}  // namespace veldanor::platform::windows
