// The rows of the model that a terminal or console window smaller than the
// screen shows: a run of rows that holds the cursor's row and moves only as
// far as it must, so that the rows already shown stay where they are.
#pragma once

#include <algorithm>

#include "console/console.h"

namespace veldanor::platform {

// The first model row that a view of `height` rows shows, given the one it
// showed (`top`): 1 when the view is as high as the screen or higher.
inline int ViewTopFor(int top, int height, const TextScreen& screen) {
  if (height >= screen.height) return 1;
  const int cursor_row = std::clamp(screen.cursor_row, 1, screen.height);
  if (cursor_row < top) top = cursor_row;
  if (cursor_row > top + height - 1) top = cursor_row - height + 1;
  return std::clamp(top, 1, screen.height - height + 1);
}

}  // namespace veldanor::platform
