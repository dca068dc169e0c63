// NO87 lookup, the choice of arithmetic, the floating-point environment set
// up and put back, and the error each floating-point exception becomes.
#include "console/number_environment.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "console/extended_arithmetic.h"

namespace veldanor {
namespace {

TEST(ReadNo87Test, Entries) {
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
    std::vector<const char*> environment = c.entries;
    environment.push_back(nullptr);
    const No87Setting setting = ReadNo87(environment.data());
    EXPECT_EQ(setting.found, c.found) << (c.entries.empty() ? "" : c.entries[0]);
    EXPECT_EQ(setting.echo, c.echo) << (c.entries.empty() ? "" : c.entries[0]);
  }
  EXPECT_FALSE(ReadNo87(nullptr).found);
}

TEST(NumberEnvironmentTest, SelectsTheArithmeticAndPutsTheEnvironmentBack) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  SetUpNumberEnvironment(true);
  EXPECT_TRUE(UsingSoftwareArithmetic());
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  RestoreNumberEnvironment();
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);

  SetUpNumberEnvironment(false);
  EXPECT_EQ(UsingSoftwareArithmetic(), !HardwareExtendedAvailable());
  std::fesetround(FE_DOWNWARD);
  ResetNumberEnvironment();  // as after a run-time error
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(UsingSoftwareArithmetic(), !HardwareExtendedAvailable());
  RestoreNumberEnvironment();
}

TEST(NumberEnvironmentTest, FloatingPointExceptionsBecomeNumberedErrors) {
  EXPECT_EQ(ErrorForException(FloatingPointException::InvalidOperation), kOverflow);
  EXPECT_EQ(ErrorForException(FloatingPointException::DivisionByZero), kDivisionByZero);
  EXPECT_EQ(ErrorForException(FloatingPointException::Overflow), kOverflow);
  try {
    RaiseFloatingPointException(FloatingPointException::DivisionByZero);
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, 11);
  }
}

}  // namespace
}  // namespace veldanor
