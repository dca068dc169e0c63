// Placeholder until the exact formatter lands.
#include "console/number_text.h"

#include <cstdio>

namespace veldanor {

std::string FormatSingle(Single value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%.7G", value < 0 ? "-" : " ",
                static_cast<double>(value < 0 ? -value : value));
  return buffer;
}

}  // namespace veldanor
