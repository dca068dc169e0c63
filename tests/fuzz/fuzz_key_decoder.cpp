// Fuzzes the terminal key decoder with arbitrary bytes fed in arbitrary
// pieces, with quiet spells between some of them, in UTF-8 or another
// character set, with the terminal's answers expected or not, and LF as
// Enter or not. Invariants: no key is the break key (only SIGINT is);
// every key is a character 1-255 or an extended key; after a quiet spell
// nothing is held but what may still become an expected answer, and once
// the answers are given up on nothing at all; a cursor style taken from an
// answer is a number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/charset.h"
#include "terminal/key_decoder.h"

namespace {

void TakeKeys(veldanor::platform::KeyDecoder& decoder) {
  while (decoder.HasKey()) {
    if (decoder.PopKey() == veldanor::kBreakKey) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veldanor::platform::CharsetForCodeset;
  using veldanor::platform::KeyDecoder;
  using veldanor::platform::TerminalCharset;
  using veldanor::platform::TerminalReplies;
  static const TerminalCharset latin1 = CharsetForCodeset("ISO-8859-1");
  static const TerminalCharset euc_jp = CharsetForCodeset("EUC-JP");
  if (size < 1) return 0;
  // First byte: bit 0 the erase character, bit 1 the style's answer
  // expected, bits 2-3 the character set, bit 5 the attributes expected,
  // bit 6 LF is Enter.
  TerminalReplies replies;
  replies.style_expected = (data[0] & 2) != 0;
  replies.attributes_expected = (data[0] & 0x20) != 0;
  const int set = (data[0] >> 2) & 3;
  KeyDecoder decoder(data[0] & 1 ? 8 : 127, {set == 1   ? latin1.input.get()
                                             : set == 2 ? euc_jp.input.get()
                                                        : nullptr,
                                             &replies, (data[0] & 0x40) != 0});
  std::size_t i = 1;
  while (i < size) {
    // A length byte, then that many bytes; its top bit asks for a quiet
    // spell, the next one for dropping the keys as the exit prompt does.
    const std::uint8_t control = data[i++];
    const std::size_t count = std::min<std::size_t>(control & 0x3F, size - i);
    decoder.Feed(data + i, count);
    i += count;
    if (control & 0x80) {
      decoder.Timeout();
      if (decoder.Incomplete() && !decoder.HoldsAnswer()) std::abort();
    }
    if (control & 0x40) decoder.DropKeys();
    TakeKeys(decoder);
  }
  decoder.Timeout();
  if (decoder.Incomplete() && !decoder.HoldsAnswer()) std::abort();
  decoder.GiveUpAnswers();
  if (decoder.Incomplete() || decoder.AwaitingAnswers()) std::abort();
  TakeKeys(decoder);
  if (replies.cursor_style < -1 || replies.cursor_style > 99) std::abort();
  return 0;
}
