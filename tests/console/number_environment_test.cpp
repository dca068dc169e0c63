// The floating-point environment set up and put back, and the error each
// floating-point exception becomes.
#include "console/number_environment.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "errors/raised_error.h"

namespace veldanor {
namespace {

TEST(NumberEnvironmentTest, SetsUpAndPutsTheEnvironmentBack) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  SetUpNumberEnvironment();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  RestoreNumberEnvironment();
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);

  SetUpNumberEnvironment();
  std::fesetround(FE_DOWNWARD);
  ResetNumberEnvironment();  // as after a run-time error
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  RestoreNumberEnvironment();
}

// Start-up's guard: the run's settings for its life, the caller's after it.
TEST(NumberEnvironmentTest, TheGuardPutsTheEnvironmentBackAtItsEnd) {
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  {
    const NumberEnvironmentGuard guard;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  }
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  std::fesetround(FE_TONEAREST);
}

TEST(NumberEnvironmentTest, FloatingPointExceptionsBecomeNumberedErrors) {
  EXPECT_EQ(ErrorForException(FloatingPointException::InvalidOperation), kOverflow);
  EXPECT_EQ(ErrorForException(FloatingPointException::DivisionByZero), kDivisionByZero);
  EXPECT_EQ(ErrorForException(FloatingPointException::Overflow), kOverflow);
  EXPECT_EQ(testkit::RaisedError(
                [] { RaiseFloatingPointException(FloatingPointException::DivisionByZero); }),
            kDivisionByZero);
  EXPECT_EQ(kDivisionByZero, 11);
}

}  // namespace
}  // namespace veldanor
