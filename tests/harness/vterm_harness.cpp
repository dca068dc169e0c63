// The pseudo-terminal + libvterm harness: a child runs on the slave side of a
// pty, the harness reads the master and feeds libvterm, writes terminal
// replies and keys back, and waits on events (output, child exit) rather than
// on fixed sleeps.
#include "harness/vterm_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "harness/program_command.h"
#include "harness/pty_peer.h"
#include "terminal/code_page_437.h"

namespace veldanor::testkit {

// ---- VirtualTerminal -------------------------------------------------------

struct VirtualTerminalCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = value->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursor_shape_ = static_cast<TermCursorShape>(value->number);
        break;
      default: break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }
  static void Output(const char* bytes, std::size_t size, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (self->reply_sink_) self->reply_sink_(std::string_view(bytes, size));
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = [] {
  VTermScreenCallbacks callbacks;
  std::memset(&callbacks, 0, sizeof callbacks);
  callbacks.settermprop = VirtualTerminalCallbacks::SetTermProp;
  callbacks.bell = VirtualTerminalCallbacks::Bell;
  return callbacks;
}();

int ColorIndex(const VTermColor& color, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    return kDefaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return kRgbColor;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int cols, std::optional<Rgb> default_fg,
                                 std::optional<Rgb> default_bg)
    : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VirtualTerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  // The callbacks must be in place before the reset, which reports the
  // initial cursor properties through them.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  if (default_fg || default_bg) {
    VTermColor fg, bg;
    vterm_state_get_default_colors(state_, &fg, &bg);
    if (default_fg) vterm_color_rgb(&fg, default_fg->red, default_fg->green, default_fg->blue);
    if (default_bg) vterm_color_rgb(&bg, default_bg->red, default_bg->green, default_bg->blue);
    vterm_state_set_default_colors(state_, &fg, &bg);
  }
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vt_);
}

void VirtualTerminal::Feed(std::string_view bytes) {
  std::string data =
      ignored_finals_.empty() && !erase_without_colour_ ? std::string(bytes) : Filtered(bytes);
  if (!charset_to_utf8_.empty()) {
    std::string converted;
    for (char c : data) {
      const auto b = static_cast<unsigned char>(c);
      converted += b < 0x80 ? std::string(1, c) : charset_to_utf8_[b - 0x80];
    }
    data = std::move(converted);
  }
  FeedUtf8(data);
}

// Drops the CSI sequences with an ignored final byte, and makes the erases
// take the default colours where told to; a sequence cut at the end of the
// bytes is kept until the rest comes.
std::string VirtualTerminal::Filtered(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (sequence_.empty()) {
      if (c == '\x1b') {
        sequence_ += c;
      } else {
        out += c;
      }
      continue;
    }
    sequence_ += c;
    if (sequence_.size() == 2) {
      if (c != '[') {
        out += sequence_;
        sequence_.clear();
      }
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x40 && b <= 0x7e) {
      bool intermediates = false;
      for (std::size_t i = 2; i + 1 < sequence_.size(); ++i) {
        const auto p = static_cast<unsigned char>(sequence_[i]);
        intermediates = intermediates || (p >= 0x20 && p <= 0x2f);
      }
      if (intermediates || ignored_finals_.find(c) == std::string::npos) {
        // An erase between DECSC and DECRC, with the colours reset between:
        // the cells take the default colours, the SGR state is kept.
        const bool erase = !intermediates && erase_without_colour_ &&
                           (c == 'J' || c == 'K' || c == 'X') && sequence_[2] != '?';
        out += erase ? "\x1b"
                       "7\x1b[0m" +
                           sequence_ +
                           "\x1b"
                           "8"
                     : sequence_;
      }
      sequence_.clear();
    } else if (b < 0x20 || sequence_.size() > 64) {
      out += sequence_;
      sequence_.clear();
    }
  }
  return out;
}

void VirtualTerminal::UseCharset(const std::string& charset) {
  charset_to_utf8_.assign(128, "?");
  const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
  // iconv_open's failure value is the pointer (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open " + charset);
  for (int b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* from = in;
    char* to = out;
    std::size_t from_left = 1, to_left = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd, &from, &from_left, &to, &to_left) != static_cast<std::size_t>(-1)) {
      charset_to_utf8_[static_cast<std::size_t>(b - 0x80)].assign(out, sizeof out - to_left);
    }
  }
  ::iconv_close(cd);
}

void VirtualTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

// libvterm 0.1.4 can lose a character whose UTF-8 sequence is split across
// two writes, so an incomplete sequence at the end of the bytes is held back
// until the rest arrives.
void VirtualTerminal::FeedUtf8(std::string_view bytes) {
  std::string data = std::move(held_back_);
  held_back_.clear();
  data.append(bytes);
  std::size_t keep = data.size();
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto b = static_cast<unsigned char>(data[data.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > back) keep = data.size() - back;
    break;
  }
  held_back_ = data.substr(keep);
  if (keep > 0) vterm_input_write(vt_, data.data(), keep);
}

TermCell VirtualTerminal::Cell(int row, int column) const {
  VTermScreenCell cell;
  std::memset(&cell, 0, sizeof cell);
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  TermCell out;
  out.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.fg = ColorIndex(cell.fg, false);
  out.bg = ColorIndex(cell.bg, true);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  return out;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string out;
  for (int column = 1; column <= cols_; ++column)
    out += platform::EncodeUtf8(Cell(row, column).character);
  const auto end = out.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

std::string VirtualTerminal::ScreenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) out += '\n';
    out += RowText(row);
  }
  return out;
}

bool VirtualTerminal::Contains(std::string_view utf8) const {
  return ScreenText().find(utf8) != std::string::npos;
}

int VirtualTerminal::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int VirtualTerminal::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

// ---- PtySession ------------------------------------------------------------

namespace {
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The exit pipe's number in the child.
constexpr int kExitPipeDescriptor = 100;

// Marks every descriptor from `first` on close-on-exec, except `kept`.
// Between fork and exec: system calls alone.
void CloseOnExecFrom(int first, int kept) {
#ifdef SYS_close_range
  constexpr unsigned kCloseRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
  const long below = ::syscall(SYS_close_range, static_cast<unsigned>(first),
                               static_cast<unsigned>(kept - 1), kCloseRangeCloexec);
  const long above =
      ::syscall(SYS_close_range, static_cast<unsigned>(kept + 1), ~0u, kCloseRangeCloexec);
  if (below == 0 && above == 0) return;
#endif
  for (int fd = first; fd < 1024; ++fd) {
    if (fd != kept) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

int OpenOrFail(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + path);
  return fd;
}
}  // namespace

PtySession::PtySession(const ProgramOptions& options) {
  terminal_ = std::make_unique<VirtualTerminal>(options.rows, options.cols, options.default_fg,
                                                options.default_bg);
  terminal_->SetReplySink([this](std::string_view reply) { SendKeys(reply); });
  kill_deadline_ = std::chrono::steady_clock::now() + options.kill_timeout;

  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("posix_openpt");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  const int slave = OpenPtyPeer(master_);
  if (slave < 0) Fail("open the pseudo-terminal's slave");
  ::tcgetattr(slave, &termios_at_start_);
  const int in_file = options.stdin_path.empty() ? -1 : OpenOrFail(options.stdin_path, O_RDONLY);
  const int out_file = options.stdout_path.empty()
                           ? -1
                           : OpenOrFail(options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
  char stderr_template[] = "/tmp/veldanor-stderr-XXXXXX";
  stderr_fd_ = ::mkostemp(stderr_template, O_CLOEXEC);
  if (stderr_fd_ < 0) Fail("mkostemp");
  ::unlink(stderr_template);
  int exit_pipe[2];
  if (::pipe2(exit_pipe, O_CLOEXEC) != 0) Fail("pipe2");

  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings;
  if (options.inherit_env) {
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  }
  std::vector<std::string> env_entries{"TERM=xterm-256color"};
  env_entries.insert(env_entries.end(), options.env.begin(), options.env.end());
  for (const std::string& entry : env_entries) {
    const std::size_t equals = entry.find('=');
    const std::string name = (equals == std::string::npos ? entry : entry.substr(0, equals)) + "=";
    std::erase_if(env_strings, [&](const std::string& s) { return s.starts_with(name); });
    if (equals != std::string::npos) env_strings.push_back(entry);
  }
  std::vector<char*> envp;
  envp.reserve(env_strings.size() + 1);
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = ProgramCommand(options.path, options.args);
  if (options.host_program) {
    arg_strings = {options.path};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  }
  std::vector<char*> argv = ArgumentVector(arg_strings);

  pid_ = ::fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // Child: a new session whose controlling terminal is the pty slave.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    if (options.nonblocking) ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    ::dup2(in_file >= 0 ? in_file : slave, 0);
    ::dup2(out_file >= 0 ? out_file : slave, 1);
    ::dup2(stderr_fd_, 2);
    // The write end of the exit pipe stays open (no close-on-exec) for the
    // child's whole life: the parent sees end-of-file when it is gone. It
    // takes a high number, and every other descriptor the harness was
    // given (by a test runner, say) is closed at the exec, so that the
    // child's free descriptors are those after the standard streams (a test
    // that limits them, as `ulimit -n 4` does, knows what is left).
    ::fcntl(exit_pipe[1], F_DUPFD, kExitPipeDescriptor);
    CloseOnExecFrom(3, kExitPipeDescriptor);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  if (in_file >= 0) ::close(in_file);
  if (out_file >= 0) ::close(out_file);
  ::close(exit_pipe[1]);
  exit_pipe_ = exit_pipe[0];
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (!exited_) {
    Kill();
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (exit_pipe_ >= 0) ::close(exit_pipe_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

void PtySession::SendKeys(std::string_view bytes) {
  // Bytes written before and not yet read are in the target already; the
  // reads counted now, of whatever descriptor, came before these bytes.
  bytes_read_target_ =
      std::max(bytes_read_target_, BytesRead()) + static_cast<long long>(bytes.size());
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the terminal is gone
    }
  }
}

void PtySession::SendKeysAfter(std::string bytes, milliseconds delay) {
  auto due = std::chrono::steady_clock::now() + delay;
  if (!scheduled_.empty() && scheduled_.back().due > due) due = scheduled_.back().due;
  scheduled_.push_back({due, std::move(bytes)});
}

void PtySession::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  while (!scheduled_.empty() && scheduled_.front().due <= now) {
    const std::string bytes = std::move(scheduled_.front().bytes);
    scheduled_.pop_front();
    SendKeys(bytes);
  }
}

void PtySession::Resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  terminal_->Resize(rows, cols);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtySession::SuspendOutput() const {
  const int slave = OpenPtyPeer(master_);
  if (slave < 0) Fail("open the pseudo-terminal's slave");
  ::tcflow(slave, TCOOFF);
  ::close(slave);
}

void PtySession::ResumeOutput() const {
  const int slave = OpenPtyPeer(master_);
  if (slave < 0) Fail("open the pseudo-terminal's slave");
  ::tcflow(slave, TCOON);
  ::close(slave);
}

std::vector<long long> PtySession::SystemCall() const {
  // "number arg1 ... arg6 sp pc", the arguments in hex; "running" or
  // nothing while the child runs.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
  std::vector<long long> words;
  std::string word;
  while (in >> word && words.size() < 4) {
    if (word.empty() || word[0] < '0' || word[0] > '9') break;
    words.push_back(static_cast<long long>(std::stoull(word, nullptr, 0)));
  }
  return words;
}

namespace {
bool IsPoll(long long number) {
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}
}  // namespace

bool PtySession::WaitUntilBlockedInPoll(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<long long> call = SystemCall();
    if (!call.empty() && IsPoll(call[0])) {
      ReadMaster();  // everything written before the wait is there by now
      return true;
    }
    if (exited_ || std::chrono::steady_clock::now() >= deadline) return false;
    Pump(1);
  }
}

long long PtySession::BytesRead() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
  std::string field;
  long long count = -1;
  while (in >> field) {
    if (field == "rchar:") {
      in >> count;
      break;
    }
  }
  return count;
}

bool PtySession::WaitUntilAllRead(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const long long read = BytesRead();
    if (read >= bytes_read_target_) return true;
    if (read < 0 || exited_ || std::chrono::steady_clock::now() >= deadline) return false;
    Pump(1);
  }
}

bool PtySession::WaitUntilIdle(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A child still in the poll it was in before the last bytes were written
  // looks idle: first let it read them. (A child that reads the terminal
  // through another process never gets there; the bound keeps that from
  // holding the wait.)
  const auto reads_deadline =
      std::min(deadline, std::chrono::steady_clock::now() + milliseconds(1000));
  while (!exited_ && std::chrono::steady_clock::now() < reads_deadline) {
    const long long read = BytesRead();
    if (read < 0 || read >= bytes_read_target_) break;
    Pump(1);
  }
  for (;;) {
    const std::vector<long long> call = SystemCall();
    // poll's third argument is the timeout (-1: none), ppoll's a pointer to
    // it (null: none).
    bool idle = false;
#ifdef SYS_poll
    idle = call.size() >= 4 && call[0] == SYS_poll && static_cast<int>(call[3]) == -1;
#endif
    idle = idle || (call.size() >= 4 && call[0] == SYS_ppoll && call[3] == 0);
    if (idle) {
      ReadMaster();
      return true;
    }
    if (exited_ || std::chrono::steady_clock::now() >= deadline) return false;
    Pump(1);
  }
}

void PtySession::ReadMaster() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      terminal_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: no slave is open (the child closed it or exited).
    master_hung_up_ = n < 0 && errno == EIO;
    return;
  }
}

void PtySession::Reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  exited_ = true;
  wait_status_ = status;
  ::tcgetattr(master_, &termios_after_exit_);
  // What the child wrote before its end may still be on its way through the
  // pty: read until the master reports that no slave is open (EIO), which
  // comes only after the last byte.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    ReadMaster();
    if (master_hung_up_ || std::chrono::steady_clock::now() >= deadline) break;
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 50);
  }
}

void PtySession::Kill() {
  if (exited_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  killed_ = true;
}

// Waits up to timeout_ms for output or the child's end and handles it.
void PtySession::Pump(int timeout_ms) {
  if (exited_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now >= kill_deadline_) {
    Kill();
    Reap(true);
    return;
  }
  const auto until_kill =
      std::chrono::duration_cast<milliseconds>(kill_deadline_ - now).count() + 1;
  timeout_ms = static_cast<int>(std::min<long long>(timeout_ms, until_kill));
  SendDue();
  if (!scheduled_.empty()) {
    const auto until_due =
        std::chrono::duration_cast<milliseconds>(scheduled_.front().due - now).count() + 1;
    timeout_ms = static_cast<int>(std::clamp<long long>(until_due, 0, timeout_ms));
  }
  pollfd fds[2] = {{exit_pipe_, POLLIN, 0}, {master_, POLLIN, 0}};
  // With no slave open the master reports a hang-up at once; it is then
  // looked at again in short steps (the child may open its terminal anew).
  const int count = master_hung_up_ ? 1 : 2;
  if (master_hung_up_) timeout_ms = std::min(timeout_ms, 5);
  const int r = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
  if (r < 0) return;
  if (count == 1 || fds[1].revents != 0) ReadMaster();
  if (fds[0].revents != 0) Reap(true);
  if (!exited_) SendDue();
}

bool PtySession::WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (exited_) return false;
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return condition();
    Pump(static_cast<int>(std::min<long long>(left.count(), 1000)));
  }
}

bool PtySession::WaitForText(std::string_view utf8, milliseconds timeout) {
  const std::string text(utf8);
  return WaitUntil([&] { return terminal_->Contains(text); }, timeout);
}

void PtySession::SetTermios(const termios& settings) const {
  ::tcsetattr(master_, TCSANOW, &settings);
}

void PtySession::WaitForQuiet(milliseconds quiet) {
  std::size_t seen = output_.size();
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last < quiet && !exited_) {
    WaitUntil([] { return false; }, milliseconds(5));
    if (output_.size() != seen) {
      seen = output_.size();
      last = std::chrono::steady_clock::now();
    }
  }
}

termios PtySession::CurrentTermios() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

pid_t PtySession::ForegroundProcessGroup() const {
  return ::tcgetpgrp(master_);
}

bool PtySession::WaitForRawMode(milliseconds timeout) {
  // No event reports a change of the terminal's settings: they are looked at
  // between short waits for output.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if ((CurrentTermios().c_lflag & ICANON) == 0) return true;
    if (exited_ || std::chrono::steady_clock::now() >= deadline) return false;
    Pump(1);
  }
}

bool PtySession::WaitForExit(milliseconds timeout) {
  return WaitUntil([&] { return exited_; }, timeout);
}

int PtySession::exit_code() const {
  return exited_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

int PtySession::term_signal() const {
  return exited_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
}

std::string PtySession::stderr_text() const {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(stderr_fd_, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

// ---- Locales ---------------------------------------------------------------

std::string BuildTestLocale(const std::string& language, const std::string& charset) {
  // Removed with the process.
  static struct Built : std::map<std::string, std::string> {
    ~Built() {
      for (const auto& [name, dir] : *this) {
        if (!dir.empty()) std::filesystem::remove_all(dir);
      }
    }
  } built;
  const std::string name = language + "." + charset;
  if (const auto found = built.find(name); found != built.end()) return found->second;
  std::string dir;
  char dir_template[] = "/tmp/veldanor-locales-XXXXXX";
  if (::mkdtemp(dir_template) != nullptr) {
    // -c: the locale is written even where localedef warns.
    const std::string command = "localedef -c -i " + language + " -f " + charset + " " +
                                dir_template + "/" + name + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    dir = dir_template;
    if (!std::filesystem::exists(dir + "/" + name + "/LC_CTYPE")) {
      std::filesystem::remove_all(dir);
      dir.clear();
    }
  }
  built[name] = dir;
  return dir;
}

// ---- VtermTest -------------------------------------------------------------

std::string VtermTest::ProgramPath() {
  const char* other = std::getenv("VELDANOR_PROGRAM");
  return other != nullptr && *other != '\0' ? other : VELDANOR_BINARY;
}

ProgramOptions VtermTest::Shell(const std::string& script) {
  ProgramOptions options;
  options.path = "/bin/sh";
  options.host_program = true;
  options.args = {"-c", script, "sh"};
  for (const std::string& word : ProgramCommand(ProgramPath())) options.args.push_back(word);
  return options;
}

std::string VtermTest::TempPath(const std::string& name) {
  char dir_template[] = "/tmp/veldanor-test-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) Fail("mkdtemp");
  std::string path = std::string(dir_template) + "/" + name;
  temp_paths_.push_back(path);
  temp_paths_.push_back(dir_template);
  return path;
}

std::string VtermTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string VtermTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void VtermTest::TearDown() {
  session_.reset();
  for (const std::string& path : temp_paths_) ::remove(path.c_str());
}

}  // namespace veldanor::testkit
