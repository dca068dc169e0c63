// The dialogue texts as data: length, leading blanks and the visible part of
// each, so that a lost or added blank is caught.
#include "conversion/dialogue_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace veldanor {
namespace {

TEST(DialogueTexts, LengthsBlanksAndVisibleParts) {
  const struct {
    std::string_view text;
    // Counts leading and trailing blanks too: HoursPrompt is 10 blanks plus 15 characters, the
    // last one a blank, so 25.
    std::size_t length;
    std::size_t leading_blanks;
    std::string_view rest;
  } expected[] = {
      {TitleText, 48, 10, "CONVERSIONE LONGITUDINE DA ORE A GRADI"},
      {TimeHeading, 50, 10, "VALORE IN ORE, MINUTI E SECONDI DI TEMPO"},
      {HoursPrompt, 25, 10, "Ore .......... "},
      {TimeMinutesPrompt, 25, 10, "Minuti(t) .... "},
      {TimeSecondsPrompt, 25, 10, "Secondi(t) ... "},
      {ArcHeading, 51, 10, "VALORE IN GRADI, MINUTI E SECONDI DI ARCO"},
      {DegreesLabel, 24, 10, "Gradi ........"},
      {ArcMinutesLabel, 24, 10, "Minuti(a) ...."},
      {ArcSecondsLabel, 24, 10, "Secondi(a) ..."},
      {FinishPrompt, 47, 26, "press ENTER to finish"},
  };
  // Must stop the test on a mismatch, since the loop uses one index for both tables.
  ASSERT_EQ(std::size(expected), std::size(DialogueTexts));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(std::string(e.rest));
    // Ties the array's order to the named constants; a swapped pair fails here even if both
    // lengths agree.
    EXPECT_EQ(DialogueTexts[i], e.text);
    EXPECT_EQ(e.text.size(), e.length);
    EXPECT_EQ(e.text.find_first_not_of(' '), e.leading_blanks);
    EXPECT_EQ(e.text.substr(e.leading_blanks), e.rest);
    // Printable ASCII only: a byte from 0x80 up fails whether char is signed (negative) or
    // unsigned (above 0x7E).
    for (char c : e.text) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  }
}

}  // namespace
}  // namespace veldanor
