// The terminal key decoder: what real terminals send for each key, split
// reads, the Esc timeout, unknown sequences, Backspace and UTF-8.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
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

// The keys of `bytes` fed in two reads, cut before byte `cut`, with no
// quiet spell between them or after.
std::vector<Key> DecodeSplit(std::string_view bytes, std::size_t cut) {
  KeyDecoder decoder;
  decoder.Feed(bytes.substr(0, cut));
  decoder.Feed(bytes.substr(cut));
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
  std::optional<Key> key;  // std::nullopt: no key at all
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
      {"\x1b\x1b", Ext(1)}, {"\x1b[", std::nullopt}, {"\x1bO", Ext(24)},
      // Alt with a cursor key as ESC ESC [ ...
      {"\x1b\x1b[A", Ext(152)},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::vector<Key> keys = Decode(c.bytes);
    std::vector<Key> expected;
    if (c.key) expected.push_back(*c.key);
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
    EXPECT_EQ(DecodeSplit(bytes, cut), (std::vector<Key>{Ext(115), Ext(83), Ext(59)}))
        << "cut at " << cut;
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

// Decodes with a record of the terminal's answers, as the terminal key
// source does; `timeout`: the line goes quiet at the end.
std::vector<Key> DecodeAnswers(std::string_view bytes, TerminalReplies& replies,
                               bool timeout = true) {
  KeyDecoder decoder(127, {nullptr, &replies});
  decoder.Feed(bytes);
  if (timeout) decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  return keys;
}

// Every question asked: the style, the attributes.
TerminalReplies AllAsked() {
  TerminalReplies replies;
  replies.style_expected = replies.attributes_expected = true;
  replies.asked_ms = 1;
  return replies;
}

constexpr std::string_view kStyleAnswer = "\x1bP1$r2 q\x1b\\";
constexpr std::string_view kPositionAnswer = "\x1b[24;3R";
constexpr std::string_view kAttributesAnswer = "\x1b[?1;2c";

TEST(KeyDecoderTest, TerminalAnswersAreNoKeys) {
  // The style, a late position report, the attributes: all taken out, keys
  // around them kept.
  {
    TerminalReplies replies = AllAsked();
    EXPECT_EQ(DecodeAnswers("a\x1bP1$r2 q\x1b\\b\x1b[24;3Rc\x1b[?62;22cd", replies),
              (std::vector<Key>{Chr('a'), Chr('b'), Chr('c'), Chr('d')}));
    EXPECT_EQ(replies.cursor_style, 2);
    EXPECT_FALSE(replies.AnswersExpected());
  }
  {
    TerminalReplies replies = AllAsked();
    EXPECT_TRUE(DecodeAnswers("\x1bP1$r4 q\x1b\\\x1b[7;2R", replies).empty());
    EXPECT_FALSE(replies.style_expected);
    EXPECT_TRUE(replies.attributes_expected);
  }
  // The attributes come last: once they are in, nothing else is expected,
  // CSI 1 ; 5 R is Ctrl+F3 again and ESC P alone is Alt+P; a report that no
  // key sends is still dropped.
  {
    TerminalReplies replies = AllAsked();
    EXPECT_EQ(DecodeAnswers("\x1b[?6c\x1b[1;5R\x1bP", replies),
              (std::vector<Key>{Ext(scan::kCtrlF1 + 2), Ext(25)}));
    EXPECT_EQ(DecodeAnswers("\x1b[12;40R\x1b[1;1R", replies), std::vector<Key>{});
    EXPECT_EQ(replies.cursor_style, -1);
  }
  // Nothing asked: the same.
  EXPECT_EQ(Decode("\x1b[24;80R\x1b[1;2R\x1b[?1;2c"), (std::vector<Key>{Ext(scan::kShiftF1 + 2)}));
  // A terminal that does not know the question answers 0 $ r with no body;
  // one that answers with some other body tells no style either, and no
  // byte of the body is a key.
  for (std::string_view answer :
       {"\x1bP0$r\x1b\\", "\x1bP1$r2;1;1\x1b]0;evil\x07 q\x1b\\", "\x1bP1$r123 q\x1b\\",
        "\x1bP1$rx q\x1b\\", "\x1bP1$r2 q\x18", "\x1bP1$r2 q"}) {
    TerminalReplies replies = AllAsked();
    EXPECT_TRUE(DecodeAnswers(answer, replies).empty()) << testing::PrintToString(answer);
    EXPECT_EQ(replies.cursor_style, -1) << testing::PrintToString(answer);
  }
  // An answer split over reads, byte by byte.
  {
    TerminalReplies replies = AllAsked();
    KeyDecoder decoder(127, {nullptr, &replies});
    const std::string bytes = std::string(kStyleAnswer) + std::string(kAttributesAnswer);
    for (char c : bytes + "5") decoder.Feed(std::string(1, c));
    ASSERT_TRUE(decoder.HasKey());
    EXPECT_EQ(decoder.PopKey(), Chr('5'));
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_EQ(replies.cursor_style, 2);
    EXPECT_FALSE(replies.AnswersExpected());
  }
}

// While an answer is expected, what may still become it is held past the
// escape timeout, wherever the link cut it; what cannot is settled as usual.
TEST(KeyDecoderTest, AnAnswerCutByAPauseIsHeldUntilItsRestComes) {
  const std::string answers = std::string(kStyleAnswer) + std::string(kAttributesAnswer);
  for (std::size_t cut = 1; cut < answers.size(); ++cut) {
    SCOPED_TRACE(cut);
    TerminalReplies replies = AllAsked();
    KeyDecoder decoder(127, {nullptr, &replies});
    decoder.Feed(std::string_view(answers).substr(0, cut));
    decoder.Timeout();
    EXPECT_FALSE(decoder.HasKey());
    decoder.Feed(std::string_view(answers).substr(cut));
    decoder.Feed("7");
    decoder.Timeout();
    ASSERT_TRUE(decoder.HasKey());
    EXPECT_EQ(decoder.PopKey(), Chr('7'));
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_FALSE(decoder.Incomplete());
    EXPECT_EQ(replies.cursor_style, 2);
  }
  // Given up on, what was held is settled: a lone ESC is the Esc key, the
  // start of the style's answer a string cut off.
  {
    TerminalReplies replies = AllAsked();
    KeyDecoder decoder(127, {nullptr, &replies});
    decoder.Feed("\x1b");
    decoder.Timeout();
    EXPECT_TRUE(decoder.HoldsAnswer());
    decoder.GiveUpAnswers();
    ASSERT_TRUE(decoder.HasKey());
    EXPECT_EQ(decoder.PopKey(), Chr(27));
    EXPECT_FALSE(decoder.AwaitingAnswers());
    decoder.Feed("\x1bP1$");
    decoder.GiveUpAnswers();
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_FALSE(decoder.Incomplete());
  }
  // What can no longer become an answer is not held: Alt+key, a key sequence.
  {
    TerminalReplies replies = AllAsked();
    EXPECT_EQ(DecodeAnswers("\x1bx", replies), (std::vector<Key>{Ext(45)}));
    EXPECT_EQ(DecodeAnswers("\x1b[1;5", replies), std::vector<Key>{});  // held
    EXPECT_EQ(DecodeAnswers("\x1b[1~", replies), (std::vector<Key>{Ext(71)}));
    EXPECT_EQ(DecodeAnswers("\x1bO", replies), (std::vector<Key>{Ext(24)}));
    EXPECT_EQ(DecodeAnswers("\x1b]", replies), (std::vector<Key>{Ext(27)}));
  }
}

// An Esc typed just before a late answer: ESC ESC and the answer is Esc and
// the answer, for each of them; without answers expected, ESC ESC before a
// key sequence is still Alt with that key.
TEST(KeyDecoderTest, EscTypedJustBeforeAnAnswerIsKept) {
  for (std::string_view answer : {kStyleAnswer, kPositionAnswer, kAttributesAnswer}) {
    TerminalReplies replies = AllAsked();
    const std::string bytes = "\x1b" + std::string(answer) + "5";
    EXPECT_EQ(DecodeAnswers(bytes, replies), (std::vector<Key>{Chr(27), Chr('5')}))
        << testing::PrintToString(bytes);
  }
  TerminalReplies replies = AllAsked();
  EXPECT_EQ(DecodeAnswers("\x1b\x1b[A", replies), (std::vector<Key>{Ext(152)}));
  EXPECT_EQ(Decode("\x1b\x1bP"), (std::vector<Key>{Ext(1), Chr('P')}));
  EXPECT_EQ(Decode("\x1b\x1b[1;3R"), (std::vector<Key>{Ext(scan::kAltF1 + 2)}));
}

// Control strings are consumed to their terminator and dropped; an
// introducer alone is Alt with its key; a string cut off is dropped whole.
TEST(KeyDecoderTest, ControlStringsAreNoKeys) {
  // clang-format off
  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"a\x1b]11;rgb:0000/0000/0000\x1b\\b", {Chr('a'), Chr('b')}},  // OSC, ST
      {"a\x1b]0;title\x07" "b", {Chr('a'), Chr('b')}},              // OSC, BEL
      {"a\x1b_hello\x1b\\b", {Chr('a'), Chr('b')}},                   // APC
      {"a\x1b^private\x1b\\b", {Chr('a'), Chr('b')}},                 // PM
      {"a\x1bXstart of string\x1b\\b", {Chr('a'), Chr('b')}},         // SOS
      {"a\x1bPq#0;2;0;0;0\x1b\\b", {Chr('a'), Chr('b')}},             // DCS, no answer
      {"a\x1bP1$r2 q\x1b\\b", {Chr('a'), Chr('b')}},                  // an answer not expected
      // BEL ends OSC only; ESC that begins no ST, and C0 bytes, are part of
      // the string.
      {"\x1bPx\x07y\x1b[Az\x1b\\b", {Chr('b')}},
      {"\x1b]0;a\x1b[A\r\x07" "b", {Chr('b')}},
      // CAN and SUB end a string; they are consumed with it.
      {"\x1b]0;cut\x18" "b\x1b_cut\x1a" "c", {Chr('b'), Chr('c')}},
      // Cut off by quiet (or never ended): dropped, however long.
      {"\x1bP" + std::string(5000, 'A'), {}},
      {"\x1b]0;title\x1b", {}},
      // An introducer alone is Alt with its key.
      {"\x1bP", {Ext(25)}}, {"\x1b]", {Ext(27)}}, {"\x1b_", {Ext(scan::kAltMinus)}},
      {"\x1b^", {Ext(scan::kAlt1 + 5)}}, {"\x1bX", {Ext(45)}},
      // ESC ESC and a string: Esc, then the string dropped.
      {"\x1b\x1b]0;t\x07" "b", {Chr(27), Chr('b')}},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes.substr(0, 40));
  }
  // Split anywhere, the same.
  const std::string bytes = "a\x1b]11;rgb:0000/0000/0000\x1b\\b";
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    EXPECT_EQ(DecodeSplit(bytes, cut), (std::vector<Key>{Chr('a'), Chr('b')})) << "cut at " << cut;
  }
}

// Sequences that name no key never become one, the break key least of all:
// '$' ends a key only after one number that names a key (rxvt's Shift
// forms); otherwise it is an intermediate byte, as in a mode report. An X10
// mouse report is dropped with its three bytes.
TEST(KeyDecoderTest, SequencesThatNameNoKeyAreDroppedWhole) {
  EXPECT_EQ(Decode("1\x1b[?2026;2$y"
                   "2\x1b[9$"
                   "3"),
            (std::vector<Key>{Chr('1'), Chr('2'), Chr('3')}));
  EXPECT_EQ(Decode("\x1b[2026;2$y\x1b[3;2$y\x1b[9$"), std::vector<Key>{});
  EXPECT_EQ(Decode("\x1b[3$\x1b[2$\x1b[7$"), (std::vector<Key>{Ext(83), Ext(82), Ext(71)}));
  EXPECT_EQ(Decode("a\x1b[M !!b\x1b[M\xff\xff\xff"
                   "c"),
            (std::vector<Key>{Chr('a'), Chr('b'), Chr('c')}));
  EXPECT_EQ(Decode("\x1b[M !"), std::vector<Key>{});  // cut off
  EXPECT_EQ(Decode("\x1b[2M"
                   "d"),
            (std::vector<Key>{Chr('d')}));
}

// A line-oriented front end sends LF, CR LF or CR NUL for Enter: each is
// one Enter; a CR and LF the other way round are two. After a run of pairs,
// the last CR's partner is still owed.
TEST(KeyDecoderTest, LineFeedIsEnterWhereTheSetupSaysSo) {
  KeyDecoder decoder(127, {nullptr, nullptr, true});
  decoder.Feed(std::string("5\n\r\n36\r\0", 8));
  decoder.Feed("7\r");
  EXPECT_TRUE(decoder.LineEndUnfinished());
  decoder.Feed("\n\rx\r");
  EXPECT_FALSE(decoder.LineEndUnfinished()) << "a CR came alone";
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  EXPECT_EQ(keys, (std::vector<Key>{Chr('5'), Chr(13), Chr(13), Chr('3'), Chr('6'), Chr(13),
                                    Chr('7'), Chr(13), Chr(13), Chr('x'), Chr(13)}));
  EXPECT_EQ(Decode("\n"), (std::vector<Key>{Chr(10)}));
  EXPECT_EQ(Decode(std::string("\r\n\r\0", 4)),
            (std::vector<Key>{Chr(13), Chr(10), Chr(13), Ext(3)}));
}

// Bytes fed with a quiet spell (the escape timeout) after each step.
std::vector<Key> DecodeWithPauses(std::initializer_list<std::string_view> steps,
                                  TerminalReplies& replies) {
  KeyDecoder decoder(127, {nullptr, &replies});
  for (std::string_view step : steps) {
    decoder.Feed(step);
    decoder.Timeout();
  }
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  return keys;
}

// While answers are awaited, what is held for them after a quiet spell is
// settled on its own once a byte comes that can continue no answer: an Esc
// and a key typed a pause apart are the Esc key and that key, not Alt with
// it; what can continue an answer is still held for it.
TEST(KeyDecoderTest, AfterAQuietSpellWhatCannotBeAnAnswerEndsTheHold) {
  const struct {
    const char* name;
    std::initializer_list<std::string_view> steps;
    std::vector<Key> keys;
  } cases[] = {
      {"Esc, then 5", {"\x1b", "5"}, {Chr(27), Chr('5')}},
      {"Esc, Esc, then 5", {"\x1b", "\x1b", "5"}, {Chr(27), Chr(27), Chr('5')}},
      {"Esc, then Left", {"\x1b", "\x1b[D"}, {Chr(27), Ext(scan::kLeft)}},
      {"Esc, then the answers", {"\x1b", "\x1bP1$r2 q\x1b\\\x1b[?1;2c", "5"}, {Chr(27), Chr('5')}},
      {"the attributes cut, then their rest", {"\x1b[?6", "4;1c", "5"}, {Chr('5')}},
      {"the attributes cut, then a key", {"\x1b[?6", "x"}, {Chr('x')}},
      {"the style's answer cut after ESC P", {"\x1bP", "1$r2 q\x1b\\", "5"}, {Chr('5')}},
      {"ESC P, then a key", {"\x1bP", "5"}, {Ext(25), Chr('5')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalReplies replies = AllAsked();
    EXPECT_EQ(DecodeWithPauses(c.steps, replies), c.keys);
  }
  // Without the pause, ESC and a key are Alt with it, as ever.
  TerminalReplies replies = AllAsked();
  EXPECT_EQ(DecodeAnswers("\x1b"
                          "5",
                          replies),
            (std::vector<Key>{Ext(scan::kAlt1 + 4)}));
}

// Answers given up on at the end of the wait for them: bytes that came just
// before are still a key with the bytes that follow them.
TEST(KeyDecoderTest, ForgottenAnswersLeaveAKeyComingInWhole) {
  TerminalReplies replies = AllAsked();
  KeyDecoder decoder(127, {nullptr, &replies});
  decoder.Feed("\x1b");
  decoder.ForgetAnswers();
  EXPECT_FALSE(decoder.AwaitingAnswers());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("[D");
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), Ext(scan::kLeft));
  // Held through a quiet spell already, it is settled at once.
  replies = AllAsked();
  decoder.Feed("\x1b");
  decoder.Timeout();
  decoder.ForgetAnswers();
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), Chr(27));
}

// The 8-bit forms of the introducers and of ST, where the byte can be no
// character (always in UTF-8): keys, answers and control strings as in
// their 7-bit forms. A 0x9C that continues a UTF-8 character in a string
// is part of it.
TEST(KeyDecoderTest, EightBitControlsAreReadAsTheirSevenBitForms) {
  EXPECT_EQ(Decode("\x9b"
                   "D"),
            (std::vector<Key>{Ext(scan::kLeft)}));
  EXPECT_EQ(Decode("\x8f"
                   "A"),
            (std::vector<Key>{Ext(scan::kUp)}));
  EXPECT_EQ(Decode("\x9b"
                   "3~"),
            (std::vector<Key>{Ext(scan::kDel)}));
  EXPECT_EQ(Decode("\x1b\x9b"
                   "D"),
            (std::vector<Key>{Chr(27), Ext(scan::kLeft)}));
  EXPECT_EQ(Decode("\x9d"
                   "0;title\x9c"
                   "a"),
            (std::vector<Key>{Chr('a')}));
  EXPECT_EQ(Decode("\x9d"
                   "0;\xc4\x9c\x07"
                   "a"),
            (std::vector<Key>{Chr('a')}));
  EXPECT_EQ(Decode("\x9f"
                   "x\x9c\x9e"
                   "y\x9c\x98"
                   "z\x9c\x90"
                   "q\x9c"
                   "b"),
            (std::vector<Key>{Chr('b')}));
  TerminalReplies replies = AllAsked();
  EXPECT_EQ(DecodeAnswers("\x90"
                          "1$r2 q\x9c\x9b"
                          "?64;1c"
                          "7",
                          replies),
            (std::vector<Key>{Chr('7')}));
  EXPECT_EQ(replies.cursor_style, 2);
  EXPECT_FALSE(replies.AnswersExpected());
}

// Dropping the keys keeps what may still become an answer, and a string
// being consumed, so that their rest is not typed.
TEST(KeyDecoderTest, DroppedKeysLeaveAnswersAndStringsWhole) {
  TerminalReplies replies = AllAsked();
  KeyDecoder decoder(127, {nullptr, &replies});
  decoder.Feed("ab\x1bP1$r");
  decoder.DropKeys();
  decoder.Feed("4 q\x1b\\c");
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), Chr('c'));
  EXPECT_EQ(replies.cursor_style, 4);
  // A key's start is dropped, unless it may be an answer still expected.
  decoder.Feed("\x1b[");
  decoder.DropKeys();
  EXPECT_TRUE(decoder.HoldsAnswer());
  decoder.Feed("?1;2c");
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_FALSE(replies.AnswersExpected());
  KeyDecoder plain;
  plain.Feed("\x1b]0;ti");
  plain.DropKeys();
  plain.Feed(
      "tle\x07"
      "d\x1b[");
  plain.DropKeys();
  plain.Feed("e");
  std::vector<Key> keys;
  while (plain.HasKey()) keys.push_back(plain.PopKey());
  EXPECT_EQ(keys, (std::vector<Key>{Chr('e')}));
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
  // 0x80-0x9F are no characters of this set: 8-bit controls.
  EXPECT_EQ(decode("\x9b"
                   "D"),
            (std::vector<Key>{Ext(scan::kLeft)}));
}

// A set in which 0x9B is a character: it is typed (here the bell, as code
// page 437 has no glyph for it), and what follows is typed too.
class Cp1252LikeCharset final : public InputCharset {
 public:
  Character Decode(std::string_view bytes, bool) const override {
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    return {1, byte == 0x9B ? char32_t{0x203A} : char32_t{byte}};
  }
};

TEST(KeyDecoderTest, AByteThatIsACharacterOfTheSetIsNoControl) {
  const Cp1252LikeCharset charset;
  KeyDecoder decoder(127, {&charset, nullptr});
  decoder.Feed(
      "\x9b"
      "D");
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.PopKey());
  EXPECT_EQ(keys, (std::vector<Key>{kBellRequestKey, Chr('D')}));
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
