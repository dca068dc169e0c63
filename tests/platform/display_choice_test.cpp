// The family read from the environment: the first TERM, none at all Dumb.
#include "platform/display_choice.h"

#include <gtest/gtest.h>

namespace veldanor::platform {
namespace {

TEST(TerminalFamilies, ReadFromTheEnvironment) {
  const char* const environment[] = {"LANG=C", "TERM=linux", "TERM=xterm", nullptr};
  EXPECT_EQ(TerminalFamilyFromEnvironment(environment), TerminalFamily::Linux);
  const char* const no_term[] = {"TERMINFO=/x", nullptr};
  EXPECT_EQ(TerminalFamilyFromEnvironment(no_term), TerminalFamily::Dumb);
}

}  // namespace
}  // namespace veldanor::platform
