// The Windows console's key events as the PC keyboard's keys. A key event
// carries the key's own scan code, the character the keyboard layout made
// of it and the state of Shift, Ctrl, Alt and the locks, so the PC's key
// table applies as it stands: each scan code with each of Shift, Ctrl and
// Alt gives the character code or the extended key (character 0 and a scan
// code) that the PC keyboard gives, including keys that no terminal sends
// (Ctrl+2, Ctrl+keypad keys, Alt+keypad codes, Alt+Home and its kin, F11 and
// F12 with every modifier). The characters come from the layout, in code
// page 437. Pure: the console key source calls it for every key event; the
// tests feed it recorded events.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keys.h"
#include "platform/windows/console_ports.h"

namespace veldanor::platform::windows {

// The bits of ConsoleKeyEvent::control_state (dwControlKeyState).
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004, kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010, kNumLock = 0x0020, kScrollLock = 0x0040;
inline constexpr std::uint32_t kCapsLock = 0x0080, kEnhanced = 0x0100;
inline constexpr std::uint32_t kAlt = kRightAlt | kLeftAlt, kCtrl = kRightCtrl | kLeftCtrl;
}  // namespace control

// The virtual-key codes that the translation looks at.
namespace virtual_key {
inline constexpr std::uint16_t kCancel = 0x03;  // Ctrl+Break
inline constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kMenu = 0x12, kPause = 0x13;
inline constexpr std::uint16_t kCapital = 0x14, kLeftWin = 0x5B, kRightWin = 0x5C, kApps = 0x5D;
inline constexpr std::uint16_t kNumLock = 0x90, kScroll = 0x91;
inline constexpr std::uint16_t kLeftShift = 0xA0,
                               kRightMenu = 0xA5;  // 0xA0..0xA5: the sided modifiers
}  // namespace virtual_key

// The key that one key event gives, or std::nullopt for none (a key
// released, a modifier or lock key alone, a key the PC gives nothing for,
// an Alt+keypad digit while the code is being typed). A key released gives
// a key only when it is the Alt key that ends an Alt+keypad code: the
// console hands over the code's character with it. A character that code
// page 437 lacks asks for the bell (the key table's bell request).
std::optional<Key> TranslateKeyEvent(const ConsoleKeyEvent& event);

}  // namespace veldanor::platform::windows
