/*
 * Pulls typed bytes from the page into the decoder and hands out finished keys, settling a cut-off
 * sequence by a deadline that restarts with each arrival.
 */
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
  if (any) escape_deadline_.Restart(NowMs());
  return any;
}

void BrowserKeySource::SettleIfQuiet() {
  if (decoder_.Incomplete() && escape_deadline_.Passed(NowMs())) decoder_.Timeout();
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
    // A pending sequence limits the wait to its deadline, so the next pass can settle it;
    // otherwise -1 waits without limit.
    WaitForInput(decoder_.Incomplete() ? MillisecondsUntil(escape_deadline_.AtMs(), NowMs()) : -1);
  }
}

void BrowserKeySource::DiscardKeys() {
  // Bytes the page still holds are pulled in first, or they would turn up as keys later.
  TakeAvailable();
  decoder_.DropKeys();
}

}  // namespace veldanor::platform::browser
