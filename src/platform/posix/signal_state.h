// Everything that a signal handler reads, in one record. The program's flow
// fills a field before it publishes it, and withdraws a field only after it
// has done that field's work itself, so that a signal at any moment finds
// either nothing to do or work that is safe to do twice (putting the same
// settings and the same bytes back again changes nothing). Raw mode, the
// display's put-back, the wake-up pipe, the keyboard's break flag and the
// handlers themselves each keep their part here.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace veldanor::platform {

// What a handler does with the terminal. Must be async-signal-safe.
using SignalAction = void (*)();
// The same after a resume; true when the terminal may have changed
// meanwhile (it was put back for the stop, or another program changed its
// settings), so that the screen is to be drawn again.
using ResumeAction = bool (*)();

struct SignalActions {
  SignalAction put_back_terminal = nullptr;  // before the process ends or stops
  ResumeAction resume_terminal = nullptr;    // after a resume, or a stop that did not happen
};

// The self-pipe that wakes the key wait (wakeup.h), both its ends: the
// handlers write a byte to the write end, the waiting code polls and drains
// the read end, which no handler touches. Made on first use; the write end
// is published once the pipe is whole. -1: not made yet.
struct WakeupPipe {
  int read_fd = -1;
  std::atomic<int> write_fd{-1};
};

// The display's put-back bytes, as a handler writes them.
struct PutBackBuffer {
  char bytes[160] = {};
  std::size_t size = 0;
};

struct SignalState {
  // The terminal's settings before the run: put back at every end and stop.
  termios saved_modes{};
  // The settings of the run (raw, or screen only): taken again on a resume.
  termios run_modes{};
  // The terminal whose settings the run changed; -1: none, saved_modes unused.
  std::atomic<int> modes_fd{-1};
  // A resume takes run_modes again; false once the end has begun.
  std::atomic<bool> run_modes_wanted{false};
  // The display's put-back bytes: one buffer published, the other filled next.
  PutBackBuffer put_back[2];
  // The published buffer; -1: nothing to put back.
  std::atomic<int> put_back_index{-1};
  // The terminal that the display draws on.
  std::atomic<int> put_back_fd{-1};
  // The display that published the bytes; only it withdraws them.
  std::atomic<const void*> put_back_owner{nullptr};
  // The self-pipe that wakes the key wait.
  WakeupPipe wakeup;
  // A resume or a resize: the screen is to be drawn again from the model.
  std::atomic<bool> repaint_requested{false};
  // SIGINT taken as Ctrl-Break: the next key read is the break key.
  std::atomic<bool> break_pending{false};
  // Set on SIGCONT: the stop handler learns that the stop happened.
  std::atomic<bool> resumed{false};
  // Counted by the resume each time the process has been continued after
  // the terminal was another program's (put back for a stop, or its
  // settings changed meanwhile), so the key source settles what it holds of
  // a key or answer that the stop cut off.
  std::atomic<unsigned> stops{0};
  // A signal has put the saved settings back; the resume clears it.
  std::atomic<bool> modes_put_back{false};
  // Set when the resume after a stop took the run's settings again: the
  // bytes waiting on the terminal were typed meanwhile and came through the
  // input translation of the settings that the resume found (the saved
  // ones, or another program's), whose input flags are kept beside it. The
  // keys count those bytes (FIONREAD, which is no call for a signal
  // handler) before their next read.
  std::atomic<bool> typed_ahead_at_resume{false};
  std::atomic<tcflag_t> typed_ahead_flags_at_resume{0};
  // The terminal's size when the display last drew (columns << 16 | rows);
  // 0: it has drawn nothing. A resume that finds another size repaints.
  std::atomic<unsigned> shown_size{0};
  // The put-back and resume that the handlers run (start-up's).
  SignalActions actions;
  // The disposition before the handlers, by signal (a crash goes on to it).
  struct sigaction previous[NSIG] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
              std::atomic<tcflag_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free &&
              std::atomic<const void*>::is_always_lock_free);

// The one record of the process.
extern SignalState signal_state;

// ---- The display's put-back bytes ----

// Publishes bytes that put the display's terminal fd back, for a handler to
// write should the process end or stop now (bytes beyond the buffer are
// cut). Empty bytes withdraw what was published.
void PublishPutBackBytes(const void* owner, int fd, std::string_view bytes);
// Withdraws what `owner` published (nothing when another display published
// since). Call after the put-back has been written in the program's flow.
void WithdrawPutBackBytes(const void* owner);
// Async-signal-safe: writes the published bytes to fd (or, with fd -1, to
// the display's terminal), with write(2) alone. errno is kept.
void WritePutBackBytes(int fd = -1) noexcept;
// Records the terminal's size for the resume to compare (columns, rows).
void PublishShownSize(int columns, int rows);
// Async-signal-safe: whether the display's terminal now has another size
// than when the display last drew. errno is kept.
bool ShownSizeChanged() noexcept;

// ---- A test seam ----

// The moments at which a piece of the terminal's state passes between the
// program's flow and the handlers. At each, a signal must find the state
// either still published or already put back. The last two are moments of
// the key wait at which a stop hands the terminal, and the bytes waiting on
// it, to another program: no key may be lost or misread for it. (The key
// source holds SIGTSTP off there, so that its stop comes at the next wait;
// SIGSTOP, which nothing holds off, comes at once.)
enum class HandOver {
  kModesPublished,       // start: the saved settings published, not yet switched
  kModesPutBack,         // end: the saved settings in force again, not yet withdrawn
  kPutBackBytesWritten,  // end: the display's put-back written, not yet withdrawn
  kBreakHandlerSet,      // the keyboard's SIGINT handler in force
  kKeysSeenWaiting,      // the key wait has seen bytes on the terminal, not yet read
  kKeyByteRead,          // a byte has been read from the terminal, not yet decoded
};
// When set (only tests set it), called at each hand-over, so that a test can
// send a signal at exactly that moment.
extern void (*hand_over_probe)(HandOver);
inline void ReachHandOver(HandOver moment) {
  if (hand_over_probe != nullptr) hand_over_probe(moment);
}

}  // namespace veldanor::platform
