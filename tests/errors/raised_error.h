// The run-time error that a piece of code raises, for tests that check its
// number: EXPECT_EQ(RaisedError([&] { LineEditor(console); }), kOverflow).
#pragma once

#include <optional>

#include "errors/run_time_error.h"

namespace veldanor::testkit {

// The code of the RunTimeError that `body` raises; nothing when it returns
// without one (the comparison then fails, showing nullopt).
template <typename Body>
std::optional<MessageCode> RaisedError(Body&& body) {
  try {
    body();
  } catch (const RunTimeError& error) {
    return error.code;
  }
  return std::nullopt;
}

}  // namespace veldanor::testkit
