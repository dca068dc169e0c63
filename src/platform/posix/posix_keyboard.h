// The key sources of a POSIX process: the keyboard terminal (escape
// sequences decoded to PC keys, SIGINT read as Ctrl-Break) and redirected
// standard input (one byte per key). Start-up makes the one that fits and
// hands it to the Console; the line editor and the exit prompt read it.
// Neither takes a byte beyond the last key that the program uses: the
// terminal is read one byte at a time (what remains is left for whoever
// reads the terminal next), and a seekable file is left just past the last
// byte used; a pipe is read in blocks. The one exception: at the end of a
// run, the terminal's answers still on their way are taken, and with them
// keys typed in the moment before they came. Each byte from the terminal
// costs one read: how many wait is asked once, when the wait for the
// terminal ends, and the bytes are then read without looking again.
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/ports.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_queries.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_replies.h"

namespace veldanor::platform {

// The keyboard terminal, normally in raw mode (RawModeGuard). While one
// exists, SIGINT stands for Ctrl-Break (BreakHandlerGuard, signals.h): its
// handler sets a flag and wakes the key wait, and the next ReadKey returns
// the break key (character 0, scan 0). A SIGINT that was ignored when the
// source was made stays ignored. The previous SIGINT action is put back
// when the source is destroyed.
//
// SIGTSTP is held off for the life of the source, except while it waits for
// the terminal: a stop hands the terminal, and the bytes waiting on it, to
// the shell, and it may come only there, before the bytes are counted, not
// between counting, reading and decoding them. (A stop sent meanwhile
// comes at the next wait, or when the source is destroyed.)
//
// It asks the terminal its questions (terminal_queries.h) as soon as no
// typed byte is waiting, so that the answers come after every key typed
// ahead: at once when nothing is typed ahead (before the first screen),
// otherwise once the keys typed ahead are read (found
// so by KeyWaiting or ReadKey, before the program shows its cursor in its
// own shape, which the style question would otherwise get for an answer),
// or at the end (AwaitAnswers) if nothing is waiting then. With keys typed
// beyond the last one the run uses it never asks: the answers would come
// behind keys that the program does not take.
class TerminalKeySource : public KeySource {
 public:
  // typed_ahead: bytes already read from the terminal before this source
  // existed; they come first. on_wake_up: what the key wait does whenever a
  // signal wakes it (start-up passes the repaint after a resume or a
  // resize); may be empty. decoding: the terminal's character set and the
  // record of its answers. questions: what to ask the terminal, and where.
  explicit TerminalKeySource(int fd, std::string_view typed_ahead = {},
                             std::function<void()> on_wake_up = {}, KeyDecoder::Setup decoding = {},
                             TerminalQuestions questions = {});
  ~TerminalKeySource() override;
  TerminalKeySource(const TerminalKeySource&) = delete;
  TerminalKeySource& operator=(const TerminalKeySource&) = delete;

  bool KeyWaiting() override;
  // Waits for a key; on a wake-up from a signal it runs on_wake_up and
  // waits on. std::nullopt when the terminal is gone
  // (hang-up, read error).
  std::optional<Key> ReadKey() override;
  void DiscardKeys() override;

  // At the end of the run, before the terminal is put back: the answers
  // still on their way are waited for and taken (asked first if the run
  // ended before they could be), so that none is left for the next
  // program; keys typed meanwhile are dropped with them. The wait ends
  // kAnswerWaitMs after the questions were sent: on a terminal that never
  // answers, a run that lasted longer than that ends at once. Called again
  // by the destructor, where it then does nothing.
  void AwaitAnswers() noexcept;

  // At the end of a run whose last update scrolled the terminal, before the
  // put-back: asks the device attributes again and waits for the answer as
  // AwaitAnswers does, so that the terminal has taken the scroll before the
  // next program (the shell, with its prompt) writes. A terminal that tells
  // a screen reader what changed may report nothing else that comes in the
  // same batch of output as a scroll, and the shell's prompt would go
  // unheard. Asked only of a terminal that has answered before, and only
  // when no key is waiting (its answer would come behind keys that the
  // program does not take).
  void AwaitTerminalCaughtUp() noexcept;

 private:
  enum class ByteRead { kByte, kNothing, kEnd };
  // Reads one byte if one is waiting (kNothing if none is, as when a stop
  // let another program take what the wait saw); kEnd at end or error.
  ByteRead ReadByte();
  // The wait itself: poll(2) with SIGTSTP let through for its length.
  int Poll(pollfd* fds, unsigned count, int timeout_ms) const;
  // Reads bytes that are waiting until a key is complete; false at end or
  // error.
  bool ReadWaitingKey();
  // Gives up on answers overdue, and settles an incomplete sequence once the
  // terminal has been quiet long enough.
  void SettleIfQuiet();
  // How long the key wait may last before something must be settled (-1:
  // for ever); without the wake-up pipe never longer than a short while.
  int WaitTimeout(bool have_wake_up_pipe) const;
  // What ended a wait for the terminal.
  enum class Wait : std::uint8_t {
    kReady,   // a byte waits to be read (or the end of the input, or an error)
    kWoken,   // a signal (on_wake_up has run), or the time to settle: look again
    kFailed,  // the wait failed, or the terminal is no open descriptor: no more keys
  };
  // Waits on the terminal and the wake-up pipe together, until one of them
  // has something or WaitTimeout has passed.
  Wait WaitForTerminal();
  // The questions, if they are still to be asked and no typed byte waits.
  void AskIfNothingWaiting();
  long long AnswersDeadlineMs() const;

  // SIGTSTP held off for the life of the source (the first member, so the
  // last undone); the mask of the waits is the one before.
  class StopHeldOff {
   public:
    StopHeldOff();
    ~StopHeldOff();
    StopHeldOff(const StopHeldOff&) = delete;
    StopHeldOff& operator=(const StopHeldOff&) = delete;
    const sigset_t& wait_mask() const { return before_; }

   private:
    sigset_t before_{};
  };
  StopHeldOff stop_held_off_;
  int fd_;
  KeyDecoder decoder_;
  TerminalReplies* replies_;
  TerminalQuestions questions_;
  bool ask_pending_ = false;  // the questions wait for the keys typed ahead
  std::function<void()> on_wake_up_;
  bool ended_ = false;
  EscapeDeadline escape_deadline_;  // restarted by every byte read
  unsigned stops_seen_ = 0;         // the stops counted when the last byte was read
  // Bytes that were waiting on the terminal when it was last looked at, not
  // yet read; and whether the last wait found it hung up or failed (then a
  // read tells the end).
  std::size_t waiting_ = 0;
  bool hung_up_ = false;
  // SIGINT as the break key (the last member: in force once the rest is
  // made, and put back before the rest is undone).
  BreakHandlerGuard break_handler_;
};

// How long after the questions an answer may still come; a terminal that
// has not answered by then is taken to be silent. Any round trip up to it
// is waited for at the end of a run that ended sooner.
inline constexpr int kAnswerWaitMs = 1500;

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
