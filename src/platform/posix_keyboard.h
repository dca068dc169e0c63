// The key sources of a POSIX process: the keyboard terminal (escape
// sequences decoded to PC keys, SIGINT read as Ctrl-Break) and redirected
// standard input (one byte per key). Start-up makes the one that fits and
// hands it to the Console; the line editor and the exit prompt read it.
// Neither takes a byte beyond the last key that the program uses: the
// terminal is read one byte at a time (what remains is left for whoever
// reads the terminal next), and a seekable file is left just past the last
// byte used; a pipe is read in blocks.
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
// A SIGINT that was ignored when the source was made stays ignored. The
// previous SIGINT action is put back by the destructor.
class TerminalKeySource : public KeySource {
 public:
  // typed_ahead: bytes already read from the terminal before this source
  // existed (keys typed during the start-up cursor query); they come first.
  // on_wake_up: what the key wait does whenever a signal wakes it (start-up
  // passes the repaint after a resume or a resize); may be empty.
  // decoding: the terminal's character set and the record of its answers.
  explicit TerminalKeySource(int fd, std::string_view typed_ahead = {},
                             std::function<void()> on_wake_up = {},
                             KeyDecoder::Setup decoding = {});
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
  enum class ByteRead { kByte, kNothing, kEnd };
  // Reads one byte if one is waiting (kNothing if none is, as when a stop
  // let another program take what the wait saw); kEnd at end or error.
  ByteRead ReadByte();
  // Reads bytes that are waiting until a key is complete; false at end or
  // error.
  bool ReadWaitingKey();
  // Settles an incomplete sequence once the terminal has been quiet long enough.
  void SettleIfQuiet();

  int fd_;
  KeyDecoder decoder_;
  std::function<void()> on_wake_up_;
  bool ended_ = false;
  long long last_byte_ms_ = 0;
  unsigned stops_seen_ = 0;  // the stops counted when the last byte was read
  struct sigaction previous_sigint_ {};
  bool handler_installed_ = false;
};

// Redirected standard input: every byte is one key with that code (127
// included), except byte 0, which becomes 254. Read in blocks; the
// destructor moves a seekable file's offset back to just past the last byte
// used. A read that fails (a directory, an I/O error) ends the keys as the
// end of the input does.
class StreamKeySource : public KeySource {
 public:
  // on_wake_up: as for the terminal source (the screen may be on the
  // terminal while the keys come from a file or pipe): run whenever a
  // signal has woken the program, at the next key; may be empty.
  // read_error: where the errno of a read that failed is kept (for the
  // report at the end of the run); may be nullptr.
  explicit StreamKeySource(int fd, std::function<void()> on_wake_up = {},
                           int* read_error = nullptr);
  ~StreamKeySource() override;
  StreamKeySource(const StreamKeySource&) = delete;
  StreamKeySource& operator=(const StreamKeySource&) = delete;

  bool KeyWaiting() override;
  std::optional<Key> ReadKey() override;
  // Nothing: the stream is not the keyboard, and its unread bytes are left
  // for whoever reads it next.
  void DiscardKeys() override {}

 private:
  // Reads more bytes; blocks when wait is true. False at end of input.
  bool Fill(bool wait);
  // Waits until fd is readable, running on_wake_up whenever a signal wakes
  // the wait.
  void WaitReadable();

  int fd_;
  std::function<void()> on_wake_up_;
  int* read_error_;
  unsigned char buffer_[4096] = {};
  std::size_t next_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace veldanor::platform
