// The JavaScript side of each call is the `page` object that web/page.js
// hands to the module when it starts a run (Module.page). Waiting is done
// with Asyncify: the call unwinds the program's stack, returns to the
// browser's event loop, and rewinds it when the page's promise settles.
//
// The POSIX sleep (nanosleep, used for the pause before the exit prompt) is
// provided here too, as a wait that lets the page run: the C library's own
// sleep would spin and freeze the page, and keys typed during the pause
// could not arrive before it ends.
#include "platform/browser/browser_bridge.h"

#include <emscripten.h>
#include <time.h>

#include <cerrno>

namespace {

// The bodies are JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(void, JsWriteToTerminal, (const char* bytes, int size), {
  Module.page.write(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(int, JsTakeInput, (unsigned char* buffer, int capacity), {
  const bytes = Module.page.takeInput(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_ASYNC_JS(int, JsWaitForInput, (int timeout_ms), {
  return (await Module.page.waitForInput(timeout_ms)) ? 1 : 0;
});

EM_ASYNC_JS(void, JsSleep, (double milliseconds), {
  await new Promise(resolve => setTimeout(resolve, milliseconds));
});

EM_JS(void, JsReportEnd, (int status), {
  Module.page.ended(status);
});
// clang-format on

}  // namespace

namespace veldanor::platform::browser {

void WriteToTerminal(std::string_view bytes) {
  if (bytes.empty()) return;
  JsWriteToTerminal(bytes.data(), static_cast<int>(bytes.size()));
}

std::size_t TakeInput(std::uint8_t* buffer, std::size_t capacity) {
  const int taken = JsTakeInput(buffer, static_cast<int>(capacity));
  return taken > 0 ? static_cast<std::size_t>(taken) : 0;
}

bool WaitForInput(int timeout_ms) {
  return JsWaitForInput(timeout_ms) != 0;
}

double NowMs() {
  return emscripten_get_now();
}

void ReportEnd(int status) {
  JsReportEnd(status);
}

}  // namespace veldanor::platform::browser

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  if (request == nullptr || request->tv_nsec < 0 || request->tv_nsec > 999'999'999 ||
      request->tv_sec < 0) {
    errno = EINVAL;
    return -1;
  }
  JsSleep(static_cast<double>(request->tv_sec) * 1000.0 +
          static_cast<double>(request->tv_nsec) / 1e6);
  if (remaining != nullptr) *remaining = timespec{0, 0};
  return 0;
}
