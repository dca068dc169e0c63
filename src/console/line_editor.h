// The line editor: reads one line of up to 255 character codes from the
// keyboard (or redirected standard input), echoed behind the prompt and
// editable with the keys of the key table until Enter. InputNumber calls it.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace veldanor {

inline constexpr int kMaxLineLength = 255;
inline constexpr int kPendingBatchSize = 16;

struct LineBuffer {
  std::array<std::uint8_t, kMaxLineLength + 1> text{};  // codes 1..255, then a 0
  int length = 0;                                       // L, 0..255
  int cursor = 0;                                       // p, 0..L
};

// Reads one line and returns it (text terminated by 0, so that the number
// parser can read it directly). On return the line is on the screen, the
// cursor is hidden, and the output position is where the cursor stood when
// Enter was pressed. Does not return on the break key (BreakStop) or when
// redirected input ends (run-time error 62).
LineBuffer LineEditor(Console& console);

}  // namespace veldanor
