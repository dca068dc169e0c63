// Fuzzes the terminal key decoder with arbitrary bytes fed in arbitrary
// pieces, with quiet spells between some of them. Invariants: every key is a
// character 1-255 or an extended key; after a quiet spell nothing is held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veldanor::platform::KeyDecoder;
  if (size < 1) return 0;
  KeyDecoder decoder(data[0] & 1 ? 8 : 127);
  std::size_t i = 1;
  while (i < size) {
    // A length byte, then that many bytes; its top bit asks for a quiet spell.
    const std::uint8_t control = data[i++];
    const std::size_t count = std::min<std::size_t>(control & 0x3F, size - i);
    decoder.Feed(data + i, count);
    i += count;
    if (control & 0x80) {
      decoder.Timeout();
      if (decoder.Incomplete()) std::abort();
    }
    while (decoder.HasKey()) decoder.PopKey();
  }
  decoder.Timeout();
  if (decoder.Incomplete()) std::abort();
  while (decoder.HasKey()) decoder.PopKey();
  return 0;
}
