// The key sources of a POSIX process: the keyboard terminal (escape
// sequences decoded to PC keys, SIGINT read as Ctrl-Break) and redirected
// standard input (one byte per key). Start-up makes the one that fits and
// hands it to the Console; the line editor and the exit prompt read it.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/devices.h"
#include "platform/key_decoder.h"

namespace veldanor::platform {

// The keyboard terminal, normally in raw mode (RawModeGuard). While one
// exists, SIGINT stands for Ctrl-Break: its handler sets a flag and wakes the
// key wait, and the next ReadKey returns the break key (character 0, scan 0).
// The previous SIGINT action is put back by the destructor.
class TerminalKeySource : public KeySource {
 public:
  // typed_ahead: bytes already read from the terminal before this source
  // existed (keys typed during the start-up cursor query); they come first.
  // on_wake_up: what the key wait does whenever a signal wakes it (start-up
  // passes the repaint after a resume or a resize); may be empty.
  explicit TerminalKeySource(int fd, std::string_view typed_ahead = {},
                             std::function<void()> on_wake_up = {});
  ~TerminalKeySource() override;
  TerminalKeySource(const TerminalKeySource&) = delete;
  TerminalKeySource& operator=(const TerminalKeySource&) = delete;

  bool KeyWaiting() override;
  // Waits for a key; on a wake-up from a signal it runs on_wake_up and
  // waits on. std::nullopt when the terminal is gone
  // (hang-up, read error).
  std::optional<Key> ReadKey() override;
  void DiscardKeys() override;

 private:
  // Reads what the terminal has without waiting; false at end or error.
  bool ReadAvailable();
  // Settles an incomplete sequence once the terminal has been quiet long enough.
  void SettleIfQuiet();

  int fd_;
  KeyDecoder decoder_;
  std::function<void()> on_wake_up_;
  bool ended_ = false;
  long long last_byte_ms_ = 0;
  struct sigaction previous_sigint_;
  bool handler_installed_ = false;
};

// Redirected standard input: every byte is one key with that code (127
// included), except byte 0, which becomes 254.
class StreamKeySource : public KeySource {
 public:
  explicit StreamKeySource(int fd) : fd_(fd) {}
  bool KeyWaiting() override;
  std::optional<Key> ReadKey() override;
  void DiscardKeys() override;

 private:
  // Reads more bytes; blocks when wait is true. False at end of input.
  bool Fill(bool wait);

  int fd_;
  unsigned char buffer_[4096];
  std::size_t next_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace veldanor::platform
