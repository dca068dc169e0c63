// End-to-end harness: runs a program under a pseudo-terminal whose output is
// fed into libvterm, and exposes the emulated screen, cursor and exit status.
// VirtualTerminal is the emulator alone (for renderer tests that feed bytes
// directly); PtySession runs a child; VtermTest is the GoogleTest fixture.
//
//   TEST_F(VtermTest, HoursPrompt) {
//     PtySession& s = Start({.path = ProgramPath()});
//     ASSERT_TRUE(s.WaitForRawMode());         // keys now reach the program raw
//     ASSERT_TRUE(s.WaitForText("Ore ...."));
//     s.SendKeys("5\r");
//     ASSERT_TRUE(s.WaitUntil([&] { return s.terminal().cursor_row() == 11; }));
//     EXPECT_EQ(s.terminal().Cell(9, 26).character, U'5');
//     EXPECT_EQ(s.terminal().Cell(9, 26).fg, 11);  // PC 14 yellow is ANSI 11
//     ...
//     ASSERT_TRUE(s.WaitForExit());
//     EXPECT_EQ(s.exit_code(), 0);
//     EXPECT_NE(s.termios_after_exit().c_lflag & ICANON, 0u);  // cooked again
//   }
//
// Every wait is bounded and returns false on timeout; a child still running
// at ProgramOptions::kill_timeout is killed (killed_by_timeout()).
#pragma once

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace veldanor::testkit {

using std::chrono::milliseconds;

inline constexpr int kDefaultColor = -1;  // the terminal's default colour
inline constexpr int kRgbColor = -2;      // a direct RGB colour (never sent by us)

// PC colour number -> ANSI palette index (red and blue bits swapped), as a
// table of its own so that the display's table is checked, not restated.
inline constexpr int kExpectedAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// One cell as the emulator shows it.
struct TermCell {
  char32_t character = U' ';  // first code point; U' ' for an empty cell
  int fg = kDefaultColor;     // palette index 0-255, kDefaultColor or kRgbColor
  int bg = kDefaultColor;
  bool bold = false;
  bool blink = false;
};

enum class TermCursorShape { Block = 1, Underline = 2, Bar = 3 };

// A libvterm terminal in memory, rows x cols, UTF-8.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int cols, std::optional<Rgb> default_fg = std::nullopt,
                  std::optional<Rgb> default_bg = std::nullopt);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Bytes as a program would write them to the terminal.
  void Feed(std::string_view bytes);
  // Makes the terminal act as one that lacks some sequences: every CSI
  // sequence (without intermediate bytes) whose final byte is in `finals` is
  // dropped unseen, as such a terminal ignores it ("S": no SU).
  void IgnoreSequences(std::string finals) { ignored_finals_ = std::move(finals); }
  // Makes the terminal one whose erases (ED, EL, ECH) leave the erased cells
  // in its own default colours, whatever SGR set (no back-colour erase).
  void EraseWithoutColour() { erase_without_colour_ = true; }
  // Makes the terminal one of a single-byte character set (for example
  // "ISO-8859-1"): the bytes it is fed are read in that set.
  void UseCharset(const std::string& charset);
  // New size; the contents are kept as far as they fit.
  void Resize(int rows, int cols);
  // Where the terminal's replies (a cursor position report) go.
  void SetReplySink(std::function<void(std::string_view)> sink) { reply_sink_ = std::move(sink); }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  TermCell Cell(int row, int column) const;  // 1-based
  // A row as UTF-8, trailing blanks removed.
  std::string RowText(int row) const;
  // All rows, each trimmed, joined with '\n'.
  std::string ScreenText() const;
  bool Contains(std::string_view utf8) const;

  int cursor_row() const;  // 1-based
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  TermCursorShape cursor_shape() const { return cursor_shape_; }
  bool cursor_blink() const { return cursor_blink_; }
  int bells() const { return bells_; }

 private:
  friend struct VirtualTerminalCallbacks;

  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  void FeedUtf8(std::string_view bytes);
  std::string Filtered(std::string_view bytes);

  std::function<void(std::string_view)> reply_sink_;
  std::string held_back_;  // an incomplete UTF-8 sequence at the end of the last Feed
  std::string ignored_finals_;
  bool erase_without_colour_ = false;
  std::string sequence_;                      // a CSI sequence being filtered, not yet complete
  std::vector<std::string> charset_to_utf8_;  // per byte 128-255; empty: UTF-8
  bool cursor_visible_ = true;
  TermCursorShape cursor_shape_ = TermCursorShape::Block;
  bool cursor_blink_ = true;
  int bells_ = 0;
};

// How to start a program under the pseudo-terminal.
struct ProgramOptions {
  std::string path;               // executable
  bool host_program = false;      // path is this machine's own (a shell), never run under the
                                  // emulator of a cross build
  std::vector<std::string> args;  // after argv[0]
  // "NAME=value", added to (or replacing) the environment; "NAME" alone
  // removes it. TERM is xterm-256color unless given.
  std::vector<std::string> env;
  bool inherit_env = true;  // start from the harness's own environment
  int rows = 25;
  int cols = 80;
  std::string stdin_path;         // non-empty: standard input from this file
  std::string stdout_path;        // non-empty: standard output to this file (created)
  bool nonblocking = false;       // the terminal's descriptors non-blocking, as another
                                  // program may leave them
  std::optional<Rgb> default_fg;  // the terminal's default colours
  std::optional<Rgb> default_bg;
  milliseconds kill_timeout{10000};  // a child still running then is killed
};

// A child process on a pseudo-terminal; the controlling terminal of the
// child is the pty even when its standard streams are redirected to files.
// Standard error goes to a file (see stderr_text) so that sanitizer reports
// do not land on the screen.
class PtySession {
 public:
  explicit PtySession(const ProgramOptions& options);
  ~PtySession();  // kills a child that still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes raw bytes (keys) to the terminal.
  void SendKeys(std::string_view bytes);
  // Writes them `delay` from now, while the session is pumped (every wait
  // pumps it), after the bytes scheduled before them: a link that delays
  // what the terminal sends keeps its order.
  void SendKeysAfter(std::string bytes, milliseconds delay);
  // Bytes scheduled and not yet written.
  bool SendsPending() const { return !scheduled_.empty(); }

  // Gives the terminal a new size, as a user resizing its window does: the
  // child gets SIGWINCH.
  void Resize(int rows, int cols);
  // Stops and restarts the terminal taking output (as XOFF and XON do):
  // meanwhile the child's writes wait, or fail with EAGAIN on a
  // non-blocking descriptor.
  void SuspendOutput() const;
  void ResumeOutput() const;
  // The child is blocked in poll (or ppoll), waiting for something; its
  // output until then is in the terminal. (Under an emulator the system
  // calls seen are the emulator's, not the child's.)
  bool WaitUntilBlockedInPoll(milliseconds timeout = milliseconds(5000));
  // The child has read what was written to the terminal (as far as its
  // read count shows, for up to a second) and is blocked in poll with no
  // time limit: it holds nothing that a quiet spell would settle (a lone
  // ESC, a sequence cut short, the start of an answer) and waits for the
  // next byte or signal. Linux only.
  bool WaitUntilIdle(milliseconds timeout = milliseconds(5000));

  // Each wait pumps the child's output into the terminal until the condition
  // holds (true) or the timeout passes or the child has exited and its output
  // is drained (false unless the condition then holds).
  bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout = milliseconds(5000));
  bool WaitForText(std::string_view utf8, milliseconds timeout = milliseconds(5000));
  // Pumps the output until none has come for `quiet` (or the child has
  // exited): for measurements that count what one key brings, never for a
  // test's wait.
  void WaitForQuiet(milliseconds quiet);
  // The child switched the terminal to raw mode (ICANON off): keys sent from
  // now on are not echoed by the line discipline.
  bool WaitForRawMode(milliseconds timeout = milliseconds(5000));
  // The child exited (or was killed at the kill timeout); output drained.
  bool WaitForExit(milliseconds timeout = milliseconds(10000));

  VirtualTerminal& terminal() { return *terminal_; }
  const VirtualTerminal& terminal() const { return *terminal_; }

  bool exited() const { return exited_; }
  int wait_status() const { return wait_status_; }  // as from waitpid
  int exit_code() const;                            // -1 when the child did not exit normally
  int term_signal() const;                          // 0 unless killed by a signal
  bool killed_by_timeout() const { return killed_; }
  // The pty's settings before the child ran, and as the child left them
  // (read when it exited).
  const termios& termios_at_start() const { return termios_at_start_; }
  const termios& termios_after_exit() const { return termios_after_exit_; }
  // The pty's current settings.
  termios CurrentTermios() const;
  // The terminal's foreground process group: the job that its signal keys
  // reach.
  pid_t ForegroundProcessGroup() const;
  // Every byte the child wrote to the terminal.
  const std::string& output() const { return output_; }
  // The child's standard error.
  std::string stderr_text() const;
  pid_t pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  void SendDue();
  // The child's system call and its arguments (/proc/pid/syscall); empty
  // when it runs or cannot be read.
  std::vector<long long> SystemCall() const;
  // The bytes the child has read so far, from every descriptor
  // (/proc/pid/io); -1 when it cannot be read.
  long long BytesRead() const;
  void ReadMaster();
  void Reap(bool block);
  void Kill();

  std::unique_ptr<VirtualTerminal> terminal_;
  int master_ = -1;
  int exit_pipe_ = -1;  // read end; EOF when the child is gone
  int stderr_fd_ = -1;
  pid_t pid_ = -1;
  // What the child's read count reaches once it has read every byte
  // written to the terminal so far (a lower bound on its reads).
  long long bytes_read_target_ = 0;
  bool exited_ = false;
  bool master_hung_up_ = false;
  bool killed_ = false;
  int wait_status_ = 0;
  termios termios_at_start_{};
  termios termios_after_exit_{};
  std::string output_;
  std::chrono::steady_clock::time_point kill_deadline_;
  struct Scheduled {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  std::deque<Scheduled> scheduled_;  // SendKeysAfter, in the order they go out
};

// A locale of the given character set built for the tests with localedef
// (for example "en_US", "ISO-8859-1"), once per process, in a temporary
// directory: the directory for LOCPATH, or "" when it could not be built.
// The locale's name is language.charset ("en_US.ISO-8859-1").
std::string BuildTestLocale(const std::string& language, const std::string& charset);

// Fixture: Start() runs a program; the session ends with the test.
class VtermTest : public ::testing::Test {
 protected:
  PtySession& Start(const ProgramOptions& options) {
    session_ = std::make_unique<PtySession>(options);
    return *session_;
  }
  // Start, then, when the keys come from the terminal, wait until the
  // program has switched it to raw mode, so that the keys sent next reach
  // the program and are not echoed by the line discipline.
  PtySession& StartForKeys(const ProgramOptions& options) {
    PtySession& started = Start(options);
    if (options.stdin_path.empty()) {
      EXPECT_TRUE(started.WaitForRawMode());
    }
    return started;
  }
  PtySession& session() { return *session_; }
  static std::string DriverPath(const std::string& name) {
    return std::string(VELDANOR_DRIVER_DIR) + "/" + name;
  }
  // The program under test; VELDANOR_PROGRAM in the environment names
  // another build of it (to run the end-to-end tests against it).
  static std::string ProgramPath();
  // /bin/sh running `script`, with the program's command line as "$@".
  static ProgramOptions Shell(const std::string& script);
  // A fresh path in the temporary directory for redirected streams or dumps;
  // removed when the test ends.
  std::string TempPath(const std::string& name);
  // A temporary file holding `bytes` (for redirected standard input).
  std::string WriteFile(const std::string& name, const std::string& bytes);
  static std::string ReadFile(const std::string& path);

  // Shorthands for the running session and its screen.
  const VirtualTerminal& terminal() const { return session_->terminal(); }
  std::string Row(int row) const { return terminal().RowText(row); }
  std::string Screen() const { return terminal().ScreenText(); }
  std::pair<int, int> Cursor() const {
    return {terminal().cursor_row(), terminal().cursor_column()};
  }
  void Send(std::string_view keys) { session().SendKeys(keys); }
  bool WaitUntil(const std::function<bool()>& condition) { return session().WaitUntil(condition); }
  // The child's exit status once it has ended (-1 when it did not exit).
  int ExitCode() {
    EXPECT_TRUE(session().WaitForExit());
    return session().exit_code();
  }
  void TearDown() override;

  std::unique_ptr<PtySession> session_;
  std::vector<std::string> temp_paths_;
};

}  // namespace veldanor::testkit
