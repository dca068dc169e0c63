// ConversionDialogue: clear, title, three time entries, the conversion, the
// three arc results, the final ENTER; returning from it is the orderly end. Every step that can
// raise a run-time error first records its own error location.
#include "conversion/dialogue.h"

#include "console/input_number.h"
#include "console/print.h"
#include "console/text_screen.h"
#include "conversion/arithmetic.h"
#include "conversion/dialogue_texts.h"

namespace veldanor {

ErrorLocation DialogueStepLocation(int step) {
  // One code area for the dialogue; the position within it is 10h per step.
  return {0x0001, static_cast<std::uint16_t>(step * 0x10)};
}

namespace {

void Step(int step) {
  SetErrorLocation(DialogueStepLocation(step));
}

void EmptyRows(Console& console, int count) {
  for (int i = 0; i < count; ++i) PrintText(console, "", PrintTerminator::Newline);
}

}  // namespace

void ConversionDialogue(Console& console) {
  ConversionVariables v{};  // every variable 0
  constexpr std::uint8_t kFlags = NoQuestionMark;

  Step(1);
  ClearScreen(console);
  Step(2);
  EmptyRows(console, 3);
  Step(3);
  SetColor(console, Given(14));
  Step(4);
  PrintText(console, TitleText, PrintTerminator::Newline);
  Step(5);
  EmptyRows(console, 2);
  Step(6);
  SetColor(console, Given(7));
  Step(7);
  PrintText(console, TimeHeading, PrintTerminator::Newline);
  Step(8);
  EmptyRows(console, 1);
  Step(9);
  SetColor(console, Given(14));
  Step(10);
  v.hours = InputNumber(console, HoursPrompt, kFlags);
  Step(11);
  v.time_minutes = InputNumber(console, TimeMinutesPrompt, kFlags);
  Step(12);
  v.time_seconds = InputNumber(console, TimeSecondsPrompt, kFlags);
  Step(13);
  EmptyRows(console, 2);
  Step(14);
  SetColor(console, Given(9));
  Step(15);
  ScaleToArc(v);
  Step(16);
  SetColor(console, Given(7));
  Step(17);
  PrintText(console, ArcHeading, PrintTerminator::Newline);
  Step(18);
  SetColor(console, Given(14));
  Step(19);
  EmptyRows(console, 1);
  // Both carries (seconds into minutes, then minutes into degrees) run under
  // the one location of step 20; the numbering goes on at 22, so that the
  // locations of the later steps stay where they are.
  Step(20);
  CarrySixties(v);
  Step(22);
  PrintText(console, DegreesLabel, PrintTerminator::Semicolon);
  PrintNumber(console, v.degrees, PrintTerminator::Newline);
  Step(23);
  PrintText(console, ArcMinutesLabel, PrintTerminator::Semicolon);
  PrintNumber(console, v.arc_minutes, PrintTerminator::Newline);
  Step(24);
  PrintText(console, ArcSecondsLabel, PrintTerminator::Semicolon);
  Step(25);
  const Single displayed_arc_seconds = TruncateSeconds(v.arc_seconds);
  PrintNumber(console, displayed_arc_seconds, PrintTerminator::Semicolon);
  Step(26);
  SetColor(console, Given(12));
  Step(27);
  EmptyRows(console, 3);
  Step(28);
  v.finish_value = InputNumber(console, FinishPrompt, kFlags);
}

}  // namespace veldanor
