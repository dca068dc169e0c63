/*
 * Picks two start-up settings out of the environment in one pass, and writes the echo text taken
 * from one of them.
 */
#include "runtime/environment.h"

#include <string_view>

namespace veldanor {

StartUpEnvironment ReadStartUpEnvironment(const char* const* environment) {
  StartUpEnvironment found;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Tests the flag, not the echo, so an empty first entry still shuts out later ones.
    if (!found.no87 && text.starts_with("NO87=")) {
      found.no87 = true;
      // Blanks only: a tab is text to echo.
      const std::size_t start = text.find_first_not_of(' ', 5);
      // "NO87=  hi" gives start 7 and echo "hi"; blanks alone leave the echo empty with no87 set.
      if (start != std::string_view::npos) found.no87_echo = text.substr(start);
    } else if (found.term == nullptr && text.starts_with("TERM=")) {
      found.term = *entry + 5;
    }
  }
  return found;
}

bool WriteNo87Echo(OutputStream& output, std::string_view echo) {
  if (echo.empty()) return false;
  output.Write(echo);
  output.Write("\r\n");
  output.Flush();
  return true;
}

}  // namespace veldanor
