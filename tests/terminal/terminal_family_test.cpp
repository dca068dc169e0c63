// The families by TERM, and what start-up asks and shows for each.
#include "terminal/terminal_family.h"

#include <gtest/gtest.h>

namespace veldanor::platform {
namespace {

// Pins the edges of the name matching: "st-meta-256color" is St but "stupid" falls to Xterm, so a
// bare "st" prefix is not enough; "screen.xterm-256color" goes by its start, not by the xterm
// inside it; an unrecognised name counts as Xterm, yet "vt52" is Dumb.
TEST(TerminalFamilies, ReadFromTerm) {
  const struct {
    const char* term;
    TerminalFamily family;
  } cases[] = {
      {"xterm-256color", TerminalFamily::Xterm},
      {"rxvt-unicode", TerminalFamily::Rxvt},
      {"rxvt-unicode-256color", TerminalFamily::Rxvt},
      {"rxvt", TerminalFamily::Rxvt},
      {"st-256color", TerminalFamily::St},
      {"st", TerminalFamily::St},
      {"st-meta-256color", TerminalFamily::St},
      {"stupid", TerminalFamily::Xterm},
      {"alacritty", TerminalFamily::Xterm},
      {"unknown-terminal", TerminalFamily::Xterm},
      {"linux", TerminalFamily::Linux},
      {"linux-16color", TerminalFamily::Linux},
      {"tmux-256color", TerminalFamily::Tmux},
      {"screen", TerminalFamily::Screen},
      {"screen.xterm-256color", TerminalFamily::Screen},
      {"vt100", TerminalFamily::Vt100},
      {"vt102", TerminalFamily::Vt100},
      {"vt220", TerminalFamily::Vt220},
      {"vt320", TerminalFamily::Vt220},
      {"vt52", TerminalFamily::Dumb},
      {"dumb", TerminalFamily::Dumb},
      {"", TerminalFamily::Dumb},
  };
  // EXPECT_EQ does not stop the test, so one run reports every wrong row, each labelled with its
  // term.
  for (const auto& c : cases) EXPECT_EQ(TerminalFamilyFromTerm(c.term), c.family) << c.term;
  // std::getenv gives null for an unset variable, so null must be accepted and read as Dumb.
  EXPECT_EQ(TerminalFamilyFromTerm(nullptr), TerminalFamily::Dumb);
  // Dumb is refused a screen, while Vt100 must still get one.
  EXPECT_FALSE(CanShowScreen(TerminalFamily::Dumb));
  EXPECT_TRUE(CanShowScreen(TerminalFamily::Vt100));
}

}  // namespace
}  // namespace veldanor::platform
