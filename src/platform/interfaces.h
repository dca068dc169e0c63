// The small interfaces through which the console and the run-time frame reach
// the machine: a display that shows the screen model, a key source, and a
// byte stream for standard output. The POSIX implementations live beside this
// file; the tests use fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldanor {
struct TextScreen;
}

namespace veldanor::platform {

// A view of the screen model on a real terminal (or nothing at all).
class Display {
 public:
  virtual ~Display() = default;
  // Brings the view up to date with the model, sending only what changed
  // since the last call, and flushes. Called before the program waits.
  virtual void Show(const TextScreen& screen) = 0;
  // Redraws everything from the model (after a resume or a resize).
  virtual void Repaint(const TextScreen& screen) = 0;
  // Sounds the bell.
  virtual void Beep() = 0;
};

// One key as the keyboard delivers it: a character code 1 to 255 (control
// codes included), or an extended key with character 0 and its PC keyboard
// scan code (Ctrl+Break is character 0, scan 0).
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool IsCharacter() const { return character != 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // True when a key can be read without waiting.
  virtual bool KeyWaiting() = 0;
  // Waits for the next key; std::nullopt when redirected input has ended.
  virtual std::optional<Key> ReadKey() = 0;
  // Throws away every key already waiting.
  virtual void DiscardKeys() = 0;
};

// Standard output as a byte stream.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() {}
};

}  // namespace veldanor::platform
