// What the end-to-end tests type into the program and read back from the
// terminal: the editing keys as an xterm-like terminal sends them, the keys
// of the typical run, and the dialogue's title, headings and prompts with
// the cell where its final prompt waits.
#pragma once

#include <string>

#include "harness/vterm_harness.h"

namespace veldanor::testkit {

// Editing keys.
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kIns = "\x1b[2~";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kCtrlLeft = "\x1b[1;5D";
inline constexpr const char* kCtrlRight = "\x1b[1;5C";

// The three answers of the typical run (5 h 36 min 27.5 s), then with the
// Enter that ends it at the final prompt.
inline constexpr const char* kTypicalRun = "5\r36\r27.5\r";
inline constexpr const char* kTypicalRunKeys = "5\r36\r27.5\r\r";

// The texts as the program writes them, each prompt with its closing blank
// (the rows read back from the terminal have no trailing blanks: Trimmed).
inline constexpr const char* kTitle = "          CONVERSIONE LONGITUDINE DA ORE A GRADI";
inline constexpr const char* kTimeHeading = "          VALORE IN ORE, MINUTI E SECONDI DI TEMPO";
inline constexpr const char* kArcHeading = "          VALORE IN GRADI, MINUTI E SECONDI DI ARCO";
inline constexpr const char* kHoursPrompt = "          Ore .......... ";
inline constexpr const char* kMinutesPrompt = "          Minuti(t) .... ";
inline constexpr const char* kSecondsPrompt = "          Secondi(t) ... ";
inline constexpr const char* kFinishPrompt = "                          press ENTER to finish";
// Where the cursor waits at the final prompt of the typical run.
inline constexpr int kFinishRow = 21;
inline constexpr int kFinishColumn = 48;

// `text` without its trailing blanks, as a row of the terminal reads.
inline std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The terminal's screen and cursor, for a failure's message.
inline std::string Describe(const VirtualTerminal& term) {
  return term.ScreenText() + "\ncursor " + std::to_string(term.cursor_row()) + "," +
         std::to_string(term.cursor_column());
}

}  // namespace veldanor::testkit
