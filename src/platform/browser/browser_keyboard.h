// The page's keyboard: the bytes that the terminal widget makes of the keys
// pressed in it, decoded into PC keys by the same KeyDecoder that reads a
// real terminal. Ctrl+C arrives as code 3, as from a terminal in raw mode.
// The page never ends its input, so ReadKey always delivers a key.
#pragma once

#include <optional>

#include "console/ports.h"
#include "terminal/key_decoder.h"

namespace veldanor::platform::browser {

class BrowserKeySource final : public KeySource {
 public:
  // The widget's Backspace key sends DEL (127), as a terminal's erase key does.
  BrowserKeySource() : decoder_(127) {}

  bool KeyWaiting() override;
  // Waits for a key, letting the page run meanwhile.
  std::optional<Key> ReadKey() override;
  void DiscardKeys() override;

 private:
  // Feeds the decoder with what the page has gathered; false when nothing.
  bool TakeAvailable();
  // Settles an incomplete sequence once the keyboard has been quiet long enough.
  void SettleIfQuiet();

  KeyDecoder decoder_;
  EscapeDeadline escape_deadline_;
};

}  // namespace veldanor::platform::browser
