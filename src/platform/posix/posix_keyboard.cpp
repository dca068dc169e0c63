// The terminal and stream key sources. The terminal source waits in poll()
// on the terminal and on the signal wake-up pipe together, so a signal (a
// resize, a resume, SIGINT) is acted on at once in the program's own flow.
#include "platform/posix/posix_keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <utility>

#include "platform/posix/raw_mode.h"
#include "platform/posix/signal_state.h"
#include "platform/posix/wakeup.h"

namespace veldanor::platform {
namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint8_t EraseCharacter(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return 127;
  const cc_t erase = settings.c_cc[VERASE];
  if (erase == _POSIX_VDISABLE || erase == 0) return 127;
  return static_cast<std::uint8_t>(erase);
}

// True when fd can be read without waiting.
bool Readable(int fd) {
  struct pollfd poll_fd = {fd, POLLIN, 0};
  return poll(&poll_fd, 1, 0) > 0;
}

// How many bytes can be read from fd without waiting: FIONREAD, or, where
// it tells nothing (a terminal that has hung up), 1 when fd is readable, so
// that the read finds the end. Where FIONREAD finds none, poll looks again:
// it also takes in bytes that the terminal has been sent but not yet
// passed on to its reader.
std::size_t BytesWaiting(int fd) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return static_cast<std::size_t>(waiting);
  if (!Readable(fd)) return 0;
  if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return static_cast<std::size_t>(waiting);
  return 1;
}

sigset_t StopSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  return set;
}

// Without the wake-up pipe (no descriptors left for it) a signal is seen
// when it interrupts the key wait; a signal that comes just before the wait
// begins is seen when the wait ends, this long after at most.
constexpr int kWaitWithoutPipeMs = 100;

bool BreakPending() {
  return signal_state.break_pending.load();
}

}  // namespace

// ==== The keyboard terminal ====

TerminalKeySource::TerminalKeySource(int fd, std::string_view typed_ahead,
                                     std::function<void()> on_wake_up, KeyDecoder::Setup decoding,
                                     TerminalQuestions questions)
    : fd_(fd),
      decoder_(EraseCharacter(fd), decoding),
      replies_(decoding.replies),
      questions_(questions),
      on_wake_up_(std::move(on_wake_up)),
      stops_seen_(signal_state.stops.load()) {
  if (!typed_ahead.empty()) {
    decoder_.Feed(typed_ahead);
    escape_deadline_.Restart(static_cast<double>(NowMs()));
  }
  // Asked now, before the first screen, when no key is typed ahead.
  if (questions_.fd >= 0 && replies_ != nullptr) {
    if (typed_ahead.empty() && !Readable(fd_)) {
      SendStartUpQueries(fd_, questions_, *replies_);
    } else {
      ask_pending_ = true;
    }
  }
}

TerminalKeySource::~TerminalKeySource() {
  AwaitAnswers();
}

TerminalKeySource::StopHeldOff::StopHeldOff() {
  const sigset_t stop = StopSignal();
  sigprocmask(SIG_BLOCK, &stop, &before_);
}

// A stop sent since the last wait comes now.
TerminalKeySource::StopHeldOff::~StopHeldOff() {
  if (sigismember(&before_, SIGTSTP) == 1) return;
  const sigset_t stop = StopSignal();
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
}

int TerminalKeySource::Poll(pollfd* fds, unsigned count, int timeout_ms) const {
#ifdef VELDANOR_HAVE_PPOLL
  if (timeout_ms < 0) return ppoll(fds, count, nullptr, &stop_held_off_.wait_mask());
  const timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
  return ppoll(fds, count, &timeout, &stop_held_off_.wait_mask());
#else
  // A stop that comes between the two changes of the mask and the poll
  // comes before the bytes are counted, as one during the poll does.
  sigset_t held;
  sigprocmask(SIG_SETMASK, &stop_held_off_.wait_mask(), &held);
  const int ready = poll(fds, count, timeout_ms);
  const int poll_errno = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  errno = poll_errno;
  return ready;
#endif
}

void TerminalKeySource::AskIfNothingWaiting() {
  if (!ask_pending_ || ended_ || decoder_.Incomplete() || Readable(fd_)) return;
  ask_pending_ = false;
  SendStartUpQueries(fd_, questions_, *replies_);
}

void TerminalKeySource::AwaitTerminalCaughtUp() noexcept {
  AwaitAnswers();
  if (replies_ == nullptr || !replies_->attributes_answered || ended_ || decoder_.Incomplete() ||
      decoder_.HasKey() || Readable(fd_)) {
    return;
  }
  if (SendAttributesQuestion(questions_, *replies_)) AwaitAnswers();
}

long long TerminalKeySource::AnswersDeadlineMs() const {
  return decoder_.AnswersAskedMs() + kAnswerWaitMs;
}

void TerminalKeySource::AwaitAnswers() noexcept {
  // The end is no place to fail: memory may have run out, and then the
  // answers are left as they are.
  try {
    // A line end of CR and LF (or NUL), as the front end sends every one,
    // whose second byte has not been read yet: it is taken with the first.
    if (decoder_.LineEndUnfinished() && !ended_) {
      struct pollfd poll_fd = {fd_, POLLIN, 0};
      if (waiting_ > 0 || Poll(&poll_fd, 1, kEscapeTimeoutMs) > 0) ReadByte();
      decoder_.EndLineEnd();
      decoder_.DropKeys();
    }
    AskIfNothingWaiting();
    ask_pending_ = false;  // keys are waiting beyond the last one used
    while (decoder_.AwaitingAnswers() && !ended_) {
      const long long left = AnswersDeadlineMs() - NowMs();
      struct pollfd poll_fd = {fd_, POLLIN, 0};
      const int ready = left <= 0      ? 0
                        : waiting_ > 0 ? 1
                                       : Poll(&poll_fd, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || ReadByte() == ByteRead::kEnd) break;
      decoder_.DropKeys();
    }
  } catch (const std::bad_alloc&) {
  }
  if (replies_ != nullptr) {
    replies_->style_expected = replies_->attributes_expected = false;
  }
}

TerminalKeySource::ByteRead TerminalKeySource::ReadByte() {
  // SIGTSTP is held off here (it comes only in the waits). Its handler stops
  // the process and the terminal becomes the shell's, which reads from it: a
  // stop between the count and the read would leave the read waiting for
  // bytes that are gone, and one between the read and the decoding would
  // keep a key's first bytes for the keys typed after the resume.
  //
  // Stopped since the last byte: the shell that had the terminal took what
  // would have followed the bytes held (the rest of a key, or of the
  // terminal's answer), so they are settled as when the line goes quiet,
  // before a key typed after the resume can be read as their continuation;
  // and what was counted as waiting may be gone.
  const unsigned stops = signal_state.stops.load();
  if (stops != stops_seen_) {
    stops_seen_ = stops;
    decoder_.CutOff();
    waiting_ = 0;
  }
  if (waiting_ == 0 && !hung_up_) waiting_ = BytesWaiting(fd_);
  if (waiting_ == 0 && !hung_up_) return ByteRead::kNothing;
  std::uint8_t byte;
  const ssize_t count = ReadTypedKeys(fd_, &byte, 1);
  if (count == 1) {
    if (waiting_ > 0) --waiting_;
    ReachHandOver(HandOver::kKeyByteRead);
    decoder_.Feed(&byte, 1);
    escape_deadline_.Restart(static_cast<double>(NowMs()));
    return ByteRead::kByte;
  }
  waiting_ = 0;
  // Interrupted (the caller looks at the flags first), or nothing after all.
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return ByteRead::kNothing;
  }
  // End of file (hang-up) or a read error: no more keys, and no answers.
  decoder_.GiveUpAnswers();
  return ByteRead::kEnd;
}

bool TerminalKeySource::ReadWaitingKey() {
  while (!decoder_.HasKey() && !BreakPending()) {
    const ByteRead read = ReadByte();
    if (read == ByteRead::kEnd) return false;
    if (read == ByteRead::kNothing) break;
  }
  return true;
}

// The answers are given up once their time is out; what is held is settled
// only once the link has been quiet for the escape timeout: a key sequence
// whose first bytes came just before the end of the wait is still read whole.
void TerminalKeySource::SettleIfQuiet() {
  const long long now = NowMs();
  if (decoder_.AwaitingAnswers() && now >= AnswersDeadlineMs()) decoder_.ForgetAnswers();
  if (!decoder_.Incomplete() || !escape_deadline_.Passed(static_cast<double>(now))) return;
  // Quiet only if nothing is waiting: a byte read late may have come in time.
  if (waiting_ == 0 && !hung_up_) waiting_ = BytesWaiting(fd_);
  if (waiting_ == 0) decoder_.Timeout();
}

int TerminalKeySource::WaitTimeout(bool have_wake_up_pipe) const {
  int timeout = -1;
  if (decoder_.Incomplete()) {
    // What is held is looked at again at the escape deadline; what may
    // still become an answer waits on past it, for the answer, for a byte
    // that cannot continue it, or for the end of the wait for answers.
    const double now = static_cast<double>(NowMs());
    const double until = escape_deadline_.Passed(now) && decoder_.HoldsAnswer()
                             ? static_cast<double>(AnswersDeadlineMs())
                             : escape_deadline_.AtMs();
    timeout = std::min(MillisecondsUntil(until, now), kAnswerWaitMs);
  }
  if (!have_wake_up_pipe && (timeout < 0 || timeout > kWaitWithoutPipeMs)) {
    timeout = kWaitWithoutPipeMs;
  }
  return timeout;
}

bool TerminalKeySource::KeyWaiting() {
  if (BreakPending() || decoder_.HasKey()) return true;
  if (ended_) return false;
  SettleIfQuiet();
  if (!decoder_.HasKey() && !ReadWaitingKey()) ended_ = true;
  if (BreakPending() || decoder_.HasKey()) return true;
  // Asked here, before the program shows its cursor for the key wait: the
  // cursor style asked after its own shape had gone out would be that.
  AskIfNothingWaiting();
  return false;
}

TerminalKeySource::Wait TerminalKeySource::WaitForTerminal() {
  const int wake_fd = WakeupReadFd();
  struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = Poll(fds, wake_fd >= 0 ? 2 : 1, WaitTimeout(wake_fd >= 0));
  // Without the pipe, a signal is seen here: it interrupted the wait, or
  // came before it and the wait has timed out.
  if (wake_fd < 0 && on_wake_up_) on_wake_up_();
  if (ready < 0 && errno == EINTR) return Wait::kWoken;
  if (ready < 0) {
    decoder_.GiveUpAnswers();
    return Wait::kFailed;
  }
  if (ready == 0) return Wait::kWoken;  // time to settle, if the quiet has lasted
  if (wake_fd >= 0 && (fds[1].revents & POLLIN)) {
    DrainWakeups();
    if (on_wake_up_) on_wake_up_();
  }
  // An invalid descriptor ends the input; a hang-up or an error is read, to
  // find the end or the error.
  const bool waiting = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  hung_up_ = (fds[0].revents & (POLLHUP | POLLERR)) != 0;
  if (waiting) ReachHandOver(HandOver::kKeysSeenWaiting);
  if ((fds[0].revents & POLLNVAL) != 0) return Wait::kFailed;
  return waiting ? Wait::kReady : Wait::kWoken;
}

std::optional<Key> TerminalKeySource::ReadKey() {
  for (;;) {
    if (signal_state.break_pending.exchange(false)) return kBreakKey;
    if (decoder_.HasKey()) return decoder_.PopKey();
    if (ended_) return std::nullopt;
    SettleIfQuiet();
    if (decoder_.HasKey()) continue;
    // Counted as waiting at the last wait: read without waiting again.
    if (waiting_ > 0) {
      if (ReadByte() == ByteRead::kEnd) ended_ = true;
      continue;
    }
    AskIfNothingWaiting();
    switch (WaitForTerminal()) {
      case Wait::kReady:
        if (ReadByte() == ByteRead::kEnd) ended_ = true;
        break;
      case Wait::kWoken: break;
      case Wait::kFailed: ended_ = true; break;
    }
  }
}

void TerminalKeySource::DiscardKeys() {
  // Every byte waiting is thrown away, so it may be read in blocks; through
  // the decoder, which takes the terminal's answers out and keeps a control
  // string or an answer that is cut by the end of what waits (its rest must
  // not be typed). Bounded, so that a terminal that never stops sending
  // cannot hold us here.
  std::uint8_t bytes[256];
  waiting_ = 0;
  for (int round = 0; round < 1000 && !ended_; ++round) {
    if (!Readable(fd_)) break;
    const ssize_t count = ReadTypedKeys(fd_, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.Feed(bytes, static_cast<std::size_t>(count));
      escape_deadline_.Restart(static_cast<double>(NowMs()));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }
  decoder_.DropKeys();
  signal_state.break_pending.store(false);
}

// ==== Redirected standard input ====

StreamKeySource::StreamKeySource(int fd, std::function<void()> on_wake_up, int* read_error)
    : fd_(fd), on_wake_up_(std::move(on_wake_up)), read_error_(read_error) {
  if (on_wake_up_) WakeupReadFd();
}

StreamKeySource::~StreamKeySource() {
  // What was read ahead goes back to a seekable file (on a pipe lseek fails
  // and the bytes are gone with the run).
  if (end_ > next_) lseek(fd_, -static_cast<off_t>(end_ - next_), SEEK_CUR);
}

void StreamKeySource::WaitReadable() {
  for (;;) {
    const int wake_fd = on_wake_up_ ? WakeupReadFd() : -1;
    const bool without_pipe = on_wake_up_ && wake_fd < 0;
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, without_pipe ? kWaitWithoutPipeMs : -1);
    // Without the pipe, a signal is seen here (as in the terminal's wait).
    if (without_pipe) on_wake_up_();
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && wake_fd >= 0 && (fds[1].revents & POLLIN)) {
      DrainWakeups();
      on_wake_up_();
    }
    if (ready < 0 || fds[0].revents != 0) return;
  }
}

bool StreamKeySource::Fill(bool wait) {
  if (ended_) return false;
  if (!wait && !Readable(fd_)) return false;
  if (wait && on_wake_up_) WaitReadable();
  for (;;) {
    const ssize_t count = read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return false;
      WaitReadable();
      continue;
    }
    if (count < 0 && read_error_ != nullptr) *read_error_ = errno;
    ended_ = true;
    return false;
  }
}

bool StreamKeySource::KeyWaiting() {
  return next_ < end_ || Fill(false);
}

std::optional<Key> StreamKeySource::ReadKey() {
  // A repaint asked for while the keys flow without a wait is done here.
  if (on_wake_up_ && signal_state.repaint_requested.load()) on_wake_up_();
  if (next_ == end_ && !Fill(true)) return std::nullopt;
  const std::uint8_t byte = buffer_[next_++];
  return Key{byte == 0 ? std::uint8_t{254} : byte, 0};
}

}  // namespace veldanor::platform
