// The ports through which the console (and the run-time frame above it)
// reaches the machine: a display that shows the screen model, a key source,
// and a byte stream for standard output. The console declares them and
// calls them; the platform layer implements them (POSIX in platform/, the
// page in platform/browser/, the Windows console in platform/windows/), and
// the process entry hands the implementations to the Console. The tests use
// fakes.
#pragma once

#include <optional>
#include <string_view>

#include "console/keys.h"

namespace veldanor {

struct TextScreen;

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
  // True after a write failed; the run then ends with status 1.
  virtual bool failed() const { return false; }
};

}  // namespace veldanor
