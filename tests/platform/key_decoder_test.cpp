// The terminal key decoder: what real terminals send for each key, split
// reads, the Esc timeout, unknown sequences, Backspace and UTF-8.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldanor::platform {
namespace {

std::vector<Key> Decode(std::string_view bytes, std::uint8_t erase = 127) {
  KeyDecoder decoder(erase);
  decoder.Feed(bytes);
  decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  return keys;
}

Key Ext(std::uint8_t code) {
  return Key{0, code};
}
Key Chr(std::uint8_t code) {
  return Key{code, 0};
}

struct Case {
  const char* bytes = nullptr;
  Key key;
};

TEST(KeyDecoderTest, EscapeSequencesOfCommonTerminals) {
  // clang-format off
  const Case cases[] = {
      // xterm / VT220 / screen / tmux cursor keys, normal and application mode
      {"\x1b[A", Ext(72)}, {"\x1b[B", Ext(80)}, {"\x1b[C", Ext(77)}, {"\x1b[D", Ext(75)},
      {"\x1bOA", Ext(72)}, {"\x1bOB", Ext(80)}, {"\x1bOC", Ext(77)}, {"\x1bOD", Ext(75)},
      {"\x1b[H", Ext(71)}, {"\x1b[F", Ext(79)}, {"\x1bOH", Ext(71)}, {"\x1bOF", Ext(79)},
      {"\x1b[1~", Ext(71)}, {"\x1b[4~", Ext(79)}, {"\x1b[7~", Ext(71)}, {"\x1b[8~", Ext(79)},
      {"\x1b[2~", Ext(82)}, {"\x1b[3~", Ext(83)}, {"\x1b[5~", Ext(73)}, {"\x1b[6~", Ext(81)},
      // modifiers in the 1;m style
      {"\x1b[1;5D", Ext(115)}, {"\x1b[1;5C", Ext(116)}, {"\x1b[1;5H", Ext(119)},
      {"\x1b[1;5F", Ext(117)}, {"\x1b[5;5~", Ext(132)}, {"\x1b[6;5~", Ext(118)},
      {"\x1b[1;5A", Ext(141)}, {"\x1b[1;5B", Ext(145)}, {"\x1b[1;2A", Ext(72)},
      {"\x1b[1;3D", Ext(155)}, {"\x1b[3;5~", Ext(147)}, {"\x1b[1;7C", Ext(157)},
      // rxvt forms
      {"\x1bOd", Ext(115)}, {"\x1bOc", Ext(116)}, {"\x1b[a", Ext(72)}, {"\x1b[7^", Ext(119)},
      {"\x1b[8^", Ext(117)}, {"\x1b[3$", Ext(83)},
      // Shift+Tab
      {"\x1b[Z", Ext(15)},
      // function keys
      {"\x1bOP", Ext(59)}, {"\x1bOQ", Ext(60)}, {"\x1bOR", Ext(61)}, {"\x1bOS", Ext(62)},
      {"\x1b[11~", Ext(59)}, {"\x1b[15~", Ext(63)}, {"\x1b[17~", Ext(64)}, {"\x1b[21~", Ext(68)},
      {"\x1b[23~", Ext(133)}, {"\x1b[24~", Ext(134)}, {"\x1b[[A", Ext(59)}, {"\x1b[[E", Ext(63)},
      {"\x1b[1;2P", Ext(84)}, {"\x1b[1;5Q", Ext(95)}, {"\x1b[1;3S", Ext(107)},
      {"\x1b[15;2~", Ext(88)}, {"\x1b[21;5~", Ext(103)}, {"\x1b[21;3~", Ext(113)},
      {"\x1b[23;2~", Ext(135)}, {"\x1b[24;2~", Ext(136)}, {"\x1b[23;5~", Ext(137)},
      {"\x1b[24;5~", Ext(138)}, {"\x1b[23;3~", Ext(139)}, {"\x1b[24;3~", Ext(140)},
      {"\x1bO2P", Ext(84)}, {"\x1b[25~", Ext(86)}, {"\x1b[34~", Ext(93)},
      // keypad in application mode
      {"\x1bOM", Chr(13)}, {"\x1bOp", Chr('0')}, {"\x1bOy", Chr('9')}, {"\x1bOk", Chr('+')},
      // Alt+key
      {"\x1bq", Ext(16)}, {"\x1bP", Ext(25)}, {"\x1b" "a", Ext(30)}, {"\x1bl", Ext(38)},
      {"\x1bz", Ext(44)}, {"\x1bm", Ext(50)}, {"\x1b" "1", Ext(120)}, {"\x1b" "0", Ext(129)},
      {"\x1b-", Ext(130)}, {"\x1b=", Ext(131)}, {"\x1b\x7f", Ext(14)}, {"\x1b\x08", Ext(14)},
      {"\x1b\x1b", Ext(1)}, {"\x1b[", Key{}}, {"\x1bO", Ext(24)},
      // Alt with a cursor key as ESC ESC [ ...
      {"\x1b\x1b[A", Ext(152)},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::vector<Key> keys = Decode(c.bytes);
    std::vector<Key> expected;
    if (c.key != Key{}) expected.push_back(c.key);
    EXPECT_EQ(keys, expected) << "bytes: " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, ControlCodesBackspaceAndNul) {
  EXPECT_EQ(Decode("\x01\x03\x09\x0d\x0a\x1c\x1d"),
            (std::vector<Key>{Chr(1), Chr(3), Chr(9), Chr(13), Chr(10), Chr(28), Chr(29)}));
  // The erase character and Ctrl-H are Backspace (8); NUL is Ctrl+2.
  EXPECT_EQ(Decode("\x7f\x08"), (std::vector<Key>{Chr(8), Chr(8)}));
  EXPECT_EQ(Decode(std::string_view("\0", 1)), (std::vector<Key>{Ext(3)}));
  // With ^H as the erase character, 127 is no key at all.
  EXPECT_EQ(Decode("a\x7f"
                   "b",
                   8),
            (std::vector<Key>{Chr('a'), Chr('b')}));
}

TEST(KeyDecoderTest, LoneEscIsSettledOnlyByTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b");
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_TRUE(decoder.Incomplete());
  decoder.Timeout();
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), Chr(27));
  EXPECT_FALSE(decoder.Incomplete());
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsIsOneKey) {
  const std::string bytes = "\x1b[1;5D\x1b[3~\x1bOP";
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder decoder;
    decoder.Feed(std::string_view(bytes).substr(0, cut));
    decoder.Feed(std::string_view(bytes).substr(cut));
    std::vector<Key> keys;
    while (decoder.HasKey()) keys.push_back(decoder.PopKey());
    EXPECT_EQ(keys, (std::vector<Key>{Ext(115), Ext(83), Ext(59)})) << "cut at " << cut;
  }
}

TEST(KeyDecoderTest, UnknownSequencesAreConsumedWhole) {
  // Unknown CSI, private CSI, unknown SS3, CSI with intermediates, mouse-like.
  EXPECT_EQ(Decode("a\x1b[99~b\x1b[?1;2cc\x1bOzd\x1b[1 qe\x1b[<0;5;5Mf"),
            (std::vector<Key>{Chr('a'), Chr('b'), Chr('c'), Chr('d'), Chr('e'), Chr('f')}));
  // A sequence cut by a control byte is dropped; the byte is decoded afresh.
  EXPECT_EQ(Decode("\x1b[12\x0dx"), (std::vector<Key>{Chr(13), Chr('x')}));
  // An endless parameter string is skipped up to its final byte.
  const std::string endless = "\x1b[" + std::string(500, '1') + "~z";
  EXPECT_EQ(Decode(endless), (std::vector<Key>{Chr('z')}));
  // Esc then Enter within one read: both keys.
  EXPECT_EQ(Decode("\x1b\x0d"), (std::vector<Key>{Chr(27), Chr(13)}));
}

TEST(KeyDecoderTest, Utf8ToCodePage437OrBell) {
  EXPECT_EQ(Decode("\xc3\xa9"), (std::vector<Key>{Chr(130)}));  // é
  EXPECT_EQ(Decode("\xc3\xbc"), (std::vector<Key>{Chr(129)}));  // ü
  const Key bell = kBellRequestKey;
  EXPECT_EQ(Decode("\xe2\x82\xac"), (std::vector<Key>{bell}));      // € is not in the code page
  EXPECT_EQ(Decode("\xf0\x9f\x98\x80"), (std::vector<Key>{bell}));  // emoji
  EXPECT_EQ(Decode("\xe2\x8c\x82"), (std::vector<Key>{Chr(127)}));  // ⌂, the glyph of 127
  // Broken UTF-8: a stray continuation, an overlong form, a cut-off character.
  EXPECT_EQ(Decode("\x80"
                   "a"),
            (std::vector<Key>{bell, Chr('a')}));
  EXPECT_EQ(Decode("\xc0\xaf"), (std::vector<Key>{bell, bell}));
  EXPECT_EQ(Decode("\xe0\x80\xaf"), (std::vector<Key>{bell}));
  EXPECT_EQ(Decode("\xc3"
                   "a"),
            (std::vector<Key>{bell, Chr('a')}));
  EXPECT_EQ(Decode("\xc3"), (std::vector<Key>{bell}));
  // A character split across reads is still one key.
  KeyDecoder decoder;
  decoder.Feed("\xc3");
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("\xa9");
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), Chr(130));
}

// Decodes with a record of the start-up questions, as the terminal key
// source does.
std::vector<Key> DecodeAnswers(std::string_view bytes, TerminalReplies& replies,
                               bool timeout = true) {
  KeyDecoder decoder(127, {nullptr, &replies});
  decoder.Feed(bytes);
  if (timeout) decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  return keys;
}

TEST(KeyDecoderTest, TerminalAnswersAreNoKeys) {
  const TerminalReplies asked{true, true, -1};
  // The style, then the position: both taken out, keys around them kept.
  {
    TerminalReplies replies = asked;
    EXPECT_EQ(DecodeAnswers("a\x1bP1$r2 q\x1b\\b\x1b[1;5Rc", replies),
              (std::vector<Key>{Chr('a'), Chr('b'), Chr('c')}));
    EXPECT_EQ(replies.cursor_style, 2);
    EXPECT_FALSE(replies.style_expected);
    EXPECT_FALSE(replies.position_expected);
  }
  // Once the position has come, CSI 1 ; 5 R is Ctrl+F3 again and ESC P is
  // Alt+P; a report that no key sends is still dropped.
  {
    TerminalReplies replies = asked;
    EXPECT_EQ(DecodeAnswers("\x1b[3;7R\x1b[1;5R\x1bP\x1b[12;40R\x1b[1;1R", replies),
              (std::vector<Key>{Ext(scan::kCtrlF1 + 2), Ext(25)}));
    EXPECT_EQ(replies.cursor_style, -1);
  }
  // Nothing asked (or the answers already in): the same.
  EXPECT_EQ(Decode("\x1b[24;80R\x1b[1;2R"), (std::vector<Key>{Ext(scan::kShiftF1 + 2)}));
  // A terminal that does not know the question answers 0 $ r with no body.
  {
    TerminalReplies replies = asked;
    EXPECT_TRUE(DecodeAnswers("\x1bP0$r\x1b\\", replies).empty());
    EXPECT_EQ(replies.cursor_style, -1);
    EXPECT_FALSE(replies.style_expected);
  }
  // While the style is expected, ESC P that turns out to be no answer is
  // Alt+P and what follows; so is ESC P alone, once the line is quiet.
  {
    TerminalReplies replies = asked;
    EXPECT_EQ(DecodeAnswers("\x1bPx", replies), (std::vector<Key>{Ext(25), Chr('x')}));
    EXPECT_EQ(DecodeAnswers("\x1bP1x", replies), (std::vector<Key>{Ext(25), Chr('1'), Chr('x')}));
    EXPECT_EQ(DecodeAnswers("\x1bP", replies), (std::vector<Key>{Ext(25)}));
    EXPECT_TRUE(replies.style_expected);
  }
  // An answer split over reads, byte by byte.
  {
    TerminalReplies replies = asked;
    KeyDecoder decoder(127, {nullptr, &replies});
    for (char c : std::string_view("\x1bP1$r4 q\x1b\\\x1b[9;1R5")) decoder.Feed(std::string(1, c));
    ASSERT_TRUE(decoder.HasKey());
    EXPECT_EQ(decoder.PopKey(), Chr('5'));
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_EQ(replies.cursor_style, 4);
    EXPECT_FALSE(replies.position_expected);
  }
}

// A single-byte character set given as a table.
class TableCharset final : public InputCharset {
 public:
  Character Decode(std::string_view bytes, bool) const override {
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    return {1, byte >= 0xA0 ? char32_t{byte} : kNoCharacter};  // Latin-1 from A0 on
  }
};

TEST(KeyDecoderTest, TypedBytesInTheLocalesCharacterSet) {
  const TableCharset latin1;
  auto decode = [&](std::string_view bytes, std::uint8_t erase = 127) {
    KeyDecoder decoder(erase, {&latin1, nullptr});
    decoder.Feed(bytes);
    decoder.Timeout();
    std::vector<Key> keys;
    while (decoder.HasKey()) keys.push_back(decoder.PopKey());
    return keys;
  };
  EXPECT_EQ(decode("\xe9\xfc\xa0"), (std::vector<Key>{Chr(130), Chr(129), Chr(255)}));
  EXPECT_EQ(decode("\xa4\x85"), (std::vector<Key>{kBellRequestKey, kBellRequestKey}));
  EXPECT_EQ(decode("\x7f"
                   "a\x1b[D"),
            (std::vector<Key>{Chr(8), Chr('a'), Ext(scan::kLeft)}));
  EXPECT_EQ(decode("\xff", 0xFF), (std::vector<Key>{Chr(8)}));  // the erase character wins
}

TEST(KeyDecoderTest, RandomBytesNeverLeaveTheDecoderStuck) {
  std::uint32_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    KeyDecoder decoder;
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
      state = state * 1664525u + 1013904223u;
      // Lean towards the bytes that start and continue sequences.
      const std::uint8_t pick = static_cast<std::uint8_t>(state >> 24);
      bytes += static_cast<char>(pick < 40 ? 0x1b : pick < 80 ? '[' : pick < 100 ? '1' : pick);
    }
    decoder.Feed(bytes);
    decoder.Timeout();
    EXPECT_FALSE(decoder.Incomplete());
    while (decoder.HasKey()) {
      const Key key = decoder.PopKey();
      EXPECT_FALSE(key.character == 0 && key.scan == 0) << "no break key from bytes";
    }
  }
}

}  // namespace
}  // namespace veldanor::platform
