// The few calls between the program and the page that hosts it: bytes for
// the terminal widget, the bytes that the widget's keyboard input produced,
// a wait for more of them, and the end of the run. The page's JavaScript
// (web/page.js) provides the other side; the browser display and keyboard
// are built on these calls alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veldanor::platform::browser {

// Hands bytes to the terminal widget, which shows them as a terminal would.
void WriteToTerminal(std::string_view bytes);

// Moves up to capacity bytes of keyboard input that the page has gathered
// into buffer, oldest first; returns how many. Never waits.
std::size_t TakeInput(std::uint8_t* buffer, std::size_t capacity);

// Lets the page run until keyboard input is there (true) or timeout_ms have
// passed (false); a negative timeout waits as long as it takes. The program
// is suspended meanwhile, so the page stays responsive.
bool WaitForInput(int timeout_ms);

// Milliseconds on a steady clock.
double NowMs();

// Tells the page that the run is over, with its exit status.
void ReportEnd(int status);

}  // namespace veldanor::platform::browser
