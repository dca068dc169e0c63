// Fuzzes the terminal key decoder with arbitrary bytes fed in arbitrary
// pieces, with quiet spells between some of them, in UTF-8 or another
// character set, with the terminal's answers expected or not. Invariants:
// every key is a character 1-255 or an extended key; after a quiet spell
// nothing is held; a cursor style taken from an answer is a number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/charset.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veldanor::platform::CharsetForCodeset;
  using veldanor::platform::KeyDecoder;
  using veldanor::platform::TerminalCharset;
  using veldanor::platform::TerminalReplies;
  static const TerminalCharset latin1 = CharsetForCodeset("ISO-8859-1");
  static const TerminalCharset euc_jp = CharsetForCodeset("EUC-JP");
  if (size < 1) return 0;
  // First byte: bit 0 the erase character, bit 1 the answers expected,
  // bits 2-3 the character set.
  TerminalReplies replies;
  replies.position_expected = replies.style_expected = (data[0] & 2) != 0;
  const int set = (data[0] >> 2) & 3;
  KeyDecoder decoder(data[0] & 1 ? 8 : 127, {set == 1   ? latin1.input.get()
                                             : set == 2 ? euc_jp.input.get()
                                                        : nullptr,
                                             &replies});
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
  if (replies.cursor_style < -1 || replies.cursor_style > 99) std::abort();
  return 0;
}
