#include "platform/browser/browser_keyboard.h"

#include <cstdint>

#include "platform/browser/browser_bridge.h"

namespace veldanor::platform::browser {

bool BrowserKeySource::TakeAvailable() {
  bool any = false;
  std::uint8_t bytes[256];
  for (;;) {
    const std::size_t count = TakeInput(bytes, sizeof bytes);
    if (count == 0) break;
    decoder_.Feed(bytes, count);
    any = true;
  }
  if (any) last_byte_ms_ = NowMs();
  return any;
}

void BrowserKeySource::SettleIfQuiet() {
  if (decoder_.Incomplete() && NowMs() - last_byte_ms_ >= kEscapeTimeoutMs) decoder_.Timeout();
}

bool BrowserKeySource::KeyWaiting() {
  if (decoder_.HasKey()) return true;
  TakeAvailable();
  SettleIfQuiet();
  return decoder_.HasKey();
}

std::optional<Key> BrowserKeySource::ReadKey() {
  for (;;) {
    if (decoder_.HasKey()) return decoder_.PopKey();
    if (TakeAvailable()) continue;
    SettleIfQuiet();
    if (decoder_.HasKey()) continue;
    int timeout = -1;
    if (decoder_.Incomplete()) {
      const double left = last_byte_ms_ + kEscapeTimeoutMs - NowMs();
      timeout = left > 0 ? static_cast<int>(left) + 1 : 0;
    }
    WaitForInput(timeout);
  }
}

void BrowserKeySource::DiscardKeys() {
  TakeAvailable();
  decoder_.DropKeys();
}

}  // namespace veldanor::platform::browser
