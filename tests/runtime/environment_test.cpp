// The one pass over the environment at start-up: the first NO87 entry with
// its text to echo, and the first TERM entry.
#include "runtime/environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace veldanor {
namespace {

StartUpEnvironment Read(std::vector<const char*> entries) {
  entries.push_back(nullptr);
  return ReadStartUpEnvironment(entries.data());
}

TEST(StartUpEnvironmentTest, No87Entries) {
  struct Case {
    std::vector<const char*> entries;
    bool found;
    const char* echo;
  };
  const Case kCases[] = {
      {{"PATH=/bin", "NO87=Using software", "HOME=/"}, true, "Using software"},
      {{"NO87=   spaced out  "}, true, "spaced out  "},  // leading blanks only
      {{"NO87=    "}, true, ""},                         // blanks only: nothing to echo
      {{"NO87=\t"}, true, "\t"},                         // a tab is no blank
      {{"NO87= \t x"}, true, "\t x"},
      {{"NO87="}, true, ""},
      {{"no87=yes"}, false, ""},                        // lower case is not recognised
      {{"XNO87=yes", " NO87=yes", "NO87"}, false, ""},  // not at the start, or no "="
      {{"NO87=first", "NO87=second"}, true, "first"},
      {{}, false, ""},
  };
  for (const Case& c : kCases) {
    const StartUpEnvironment environment = Read(c.entries);
    EXPECT_EQ(environment.no87, c.found) << (c.entries.empty() ? "" : c.entries[0]);
    EXPECT_EQ(environment.no87_echo, c.echo) << (c.entries.empty() ? "" : c.entries[0]);
  }
  EXPECT_FALSE(ReadStartUpEnvironment(nullptr).no87);
  EXPECT_EQ(ReadStartUpEnvironment(nullptr).term, nullptr);
}

TEST(StartUpEnvironmentTest, TheFirstTermEntryCounts) {
  const StartUpEnvironment two = Read({"LANG=C", "TERM=linux", "TERM=xterm"});
  ASSERT_NE(two.term, nullptr);
  EXPECT_STREQ(two.term, "linux");
  EXPECT_EQ(Read({"TERMINFO=/x", "term=xterm", "XTERM=xterm"}).term, nullptr);
  const StartUpEnvironment empty = Read({"TERM="});
  ASSERT_NE(empty.term, nullptr);
  EXPECT_STREQ(empty.term, "");
}

// Both come from the same pass, wherever each stands.
TEST(StartUpEnvironmentTest, No87AndTermTogether) {
  for (const auto& entries : {std::vector<const char*>{"TERM=vt100", "NO87=x"},
                              std::vector<const char*>{"NO87=x", "TERM=vt100"}}) {
    const StartUpEnvironment environment = Read(entries);
    EXPECT_TRUE(environment.no87);
    EXPECT_EQ(environment.no87_echo, "x");
    ASSERT_NE(environment.term, nullptr);
    EXPECT_STREQ(environment.term, "vt100");
  }
}

}  // namespace
}  // namespace veldanor
