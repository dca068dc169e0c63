// Checks shared by the tests of the renderer and of the terminal display.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "harness/vterm_harness.h"

namespace veldanor::platform {

// Whether two emulated terminals show the same cells and cursor.
inline void ExpectSame(const veldanor::testkit::VirtualTerminal& a,
                       const veldanor::testkit::VirtualTerminal& b, const std::string& what) {
  for (int r = 1; r <= a.rows(); ++r) {
    for (int c = 1; c <= a.cols(); ++c) {
      const auto x = a.Cell(r, c), y = b.Cell(r, c);
      ASSERT_TRUE(x.character == y.character && x.fg == y.fg && x.bg == y.bg &&
                  x.blink == y.blink && x.bold == y.bold)
          << what << " at " << r << "," << c;
    }
  }
  EXPECT_EQ(a.cursor_row(), b.cursor_row()) << what;
  EXPECT_EQ(a.cursor_column(), b.cursor_column()) << what;
  EXPECT_EQ(a.cursor_visible(), b.cursor_visible()) << what;
}

// A CSI sequence with the given final byte and no intermediate bytes.
inline bool HasSequence(const std::string& bytes, char final_byte) {
  return std::regex_search(bytes, std::regex(std::string("\x1b\\[[0-9;]*") + final_byte));
}

}  // namespace veldanor::platform
