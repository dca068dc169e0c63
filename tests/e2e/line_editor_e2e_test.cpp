// The line editor on a real terminal emulator: the editor driver runs under a
// pseudo-terminal inside libvterm and gets the bytes real terminals send
// for each key; the tests look at the emulated screen, cursor and bell.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The driver under a pseudo-terminal of 80 x 25, shown in libvterm.
class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(const std::vector<std::string>& prompts) {
    vterm_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &EmulatedTerminal::OnProperty, &EmulatedTerminal::OnBell,
        nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);

    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    const std::string slave_name = ptsname(master_);
    struct winsize size = {};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    std::vector<std::string> args = {std::string(VELDANOR_DRIVER_DIR) + "/editor_driver"};
    args.insert(args.end(), prompts.begin(), prompts.end());
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      ioctl(slave, TIOCSCTTY, 0);
      ioctl(slave, TIOCSWINSZ, &size);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ioctl(slave, TIOCSWINSZ, &size);
    close(slave);
  }

  ~EmulatedTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    vterm_free(vterm_);
  }

  void Send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "short write to the terminal";
    }
  }

  // Reads the program's output into the emulator until `done` holds (or the
  // time runs out: false).
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
      Pump(left);
    }
    return true;
  }
  // Reads until the program has been quiet for `quiet_ms`.
  void Settle(int quiet_ms = 150) {
    while (Pump(quiet_ms)) {
    }
  }
  // Waits for the program to wait for a key with `row` showing `text`.
  bool WaitForRow(int row, const std::string& text) {
    return WaitUntil([&] { return cursor_visible_ && Row(row) == text; });
  }

  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      const std::uint32_t c = cell.chars[0];
      text += c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::string Screen() const {
    std::string all;
    for (int row = 1; row <= kRows; ++row) all += std::to_string(row) + "|" + Row(row) + "\n";
    return all;
  }
  // Row and column from 1.
  std::pair<int, int> Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  int cursor_shape() const { return cursor_shape_; }
  int bells() const { return bells_; }

  // Waits for the driver to end; its exit status.
  int ExitStatus() {
    WaitUntil([] { return false; }, 0);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      Pump(20);
    }
    exited_ = true;
    Settle(50);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }

 private:
  static constexpr int kRows = 25, kColumns = 80;

  bool Pump(int timeout_ms) {
    struct pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  static int OnProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    return 1;
  }
  static int OnBell(void* user) {
    ++static_cast<EmulatedTerminal*>(user)->bells_;
    return 1;
  }

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool cursor_visible_ = false;
  int cursor_shape_ = 0;
  int bells_ = 0;
};

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kIns = "\x1b[2~";
constexpr const char* kDel = "\x1b[3~";
constexpr const char* kCtrlLeft = "\x1b[1;5D";
constexpr const char* kCtrlRight = "\x1b[1;5C";

TEST(LineEditorEndToEnd, TypingAndEditingWithRealKeys) {
  EmulatedTerminal terminal({"Ore: "});
  ASSERT_TRUE(terminal.WaitForRow(1, "Ore:")) << terminal.Screen();
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  terminal.Send("12345");
  terminal.Send(kLeft);
  terminal.Send(kLeft);
  terminal.Send("X");
  ASSERT_TRUE(terminal.WaitForRow(1, "Ore: 123X5")) << terminal.Screen();
  EXPECT_EQ(terminal.Cursor(), (std::pair{1, 10}));
  terminal.Send(kHome);
  terminal.Send(kIns);
  terminal.Send("9");
  ASSERT_TRUE(terminal.WaitForRow(1, "Ore: 9123X5")) << terminal.Screen();
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  terminal.Send(kDel);
  ASSERT_TRUE(terminal.WaitForRow(1, "Ore: 923X5")) << terminal.Screen();
  EXPECT_EQ(terminal.Cursor(), (std::pair{1, 7}));
  terminal.Send(kEnd);  // switches insert mode off
  terminal.Send(kCtrlLeft);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cursor() == std::pair{1, 6}; }))
      << terminal.Screen();
  terminal.Settle();
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  terminal.Send(kCtrlRight);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cursor() == std::pair{1, 11}; }))
      << terminal.Screen();
  terminal.Send("\x7f\x7f");  // Backspace as the terminal sends it
  ASSERT_TRUE(terminal.WaitForRow(1, "Ore: 923")) << terminal.Screen();
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitForRow(2, "=923")) << terminal.Screen();
  EXPECT_EQ(terminal.ExitStatus(), 0);
}

TEST(LineEditorEndToEnd, EscOnATwoRowLine) {
  const std::string prompt(25, 'p');
  EmulatedTerminal terminal({prompt});
  ASSERT_TRUE(terminal.WaitForRow(1, prompt)) << terminal.Screen();
  terminal.Send(std::string(70, '4'));
  ASSERT_TRUE(terminal.WaitForRow(2, std::string(15, '4'))) << terminal.Screen();
  terminal.Send("\x1b");
  ASSERT_TRUE(terminal.WaitForRow(2, "")) << terminal.Screen();
  EXPECT_EQ(terminal.Row(1), prompt);
  EXPECT_EQ(terminal.Cursor(), (std::pair{1, 26}));
  terminal.Send("7\r");
  ASSERT_TRUE(terminal.WaitForRow(2, "=7")) << terminal.Screen();
}

TEST(LineEditorEndToEnd, TheLimitAndTheDiscardedBatch) {
  EmulatedTerminal terminal({"P>"});
  ASSERT_TRUE(terminal.WaitForRow(1, "P>")) << terminal.Screen();
  terminal.Send(std::string(255, '0'));
  ASSERT_TRUE(terminal.WaitForRow(4, std::string(17, '0'))) << terminal.Screen();
  terminal.Settle();
  EXPECT_EQ(terminal.bells(), 0);
  terminal.Send("1");  // the 256th character
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.bells() == 1; })) << terminal.Screen();
  terminal.Settle();
  EXPECT_EQ(terminal.Row(4), std::string(17, '0'));
  // Cut to 250, then 10 characters at once: discarded together, one bell.
  for (int i = 0; i < 5; ++i) terminal.Send("\x7f");
  ASSERT_TRUE(terminal.WaitForRow(4, std::string(12, '0'))) << terminal.Screen();
  terminal.Send("5555555555");
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.bells() == 2; })) << terminal.Screen();
  terminal.Settle();
  EXPECT_EQ(terminal.bells(), 2);
  EXPECT_EQ(terminal.Row(4), std::string(12, '0'));
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitForRow(5, "=0")) << terminal.Screen();
}

TEST(LineEditorEndToEnd, LineEndingInTheLastColumn) {
  const std::string prompt(25, 'p');
  EmulatedTerminal terminal({prompt, "next"});
  ASSERT_TRUE(terminal.WaitForRow(1, prompt)) << terminal.Screen();
  terminal.Send(std::string(55, '0'));
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cursor() == std::pair{2, 1}; }))
      << terminal.Screen();
  EXPECT_EQ(terminal.Row(1), prompt + std::string(55, '0'));
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitForRow(4, "next")) << terminal.Screen();
  EXPECT_EQ(terminal.Row(2), "");
  EXPECT_EQ(terminal.Row(3), "=0");
}

TEST(LineEditorEndToEnd, RedoRowsForBadFields) {
  EmulatedTerminal terminal({"N: "});
  ASSERT_TRUE(terminal.WaitForRow(1, "N:")) << terminal.Screen();
  terminal.Send("1,2\r");
  ASSERT_TRUE(terminal.WaitForRow(4, "N:")) << terminal.Screen();
  EXPECT_EQ(terminal.Row(1), "N: 1,2");
  EXPECT_EQ(terminal.Row(2), "");
  EXPECT_EQ(terminal.Row(3), "Redo from start");
  terminal.Send("1E39\r");
  ASSERT_TRUE(terminal.WaitForRow(8, "N:")) << terminal.Screen();
  EXPECT_EQ(terminal.Row(4), "N: 1E39");
  EXPECT_EQ(terminal.Row(5), "");
  EXPECT_EQ(terminal.Row(6), "Overflow");
  EXPECT_EQ(terminal.Row(7), "Redo from start");
  terminal.Send("2.5D-1\r");
  ASSERT_TRUE(terminal.WaitForRow(9, "=0.25")) << terminal.Screen();
  EXPECT_EQ(terminal.ExitStatus(), 0);
}

TEST(LineEditorEndToEnd, CtrlCAndSigintBreakBehindTheText) {
  {
    EmulatedTerminal terminal({"P>"});
    ASSERT_TRUE(terminal.WaitForRow(1, "P>")) << terminal.Screen();
    terminal.Send("12");
    terminal.Send(kHome);
    terminal.Send("\x03");
    EXPECT_EQ(terminal.ExitStatus(), 3);
    EXPECT_EQ(terminal.Row(1), "P>12*Break*#");
  }
  {
    EmulatedTerminal terminal({"P>"});
    ASSERT_TRUE(terminal.WaitForRow(1, "P>")) << terminal.Screen();
    terminal.Send("34");
    ASSERT_TRUE(terminal.WaitForRow(1, "P>34")) << terminal.Screen();
    kill(terminal.pid(), SIGINT);
    EXPECT_EQ(terminal.ExitStatus(), 3);
    EXPECT_EQ(terminal.Row(1), "P>34*Break*#");
  }
}

TEST(LineEditorEndToEnd, Utf8TypedCharactersAndUnknownSequences) {
  EmulatedTerminal terminal({"P>"});
  ASSERT_TRUE(terminal.WaitForRow(1, "P>")) << terminal.Screen();
  // An unknown sequence and F5 are ignored, a character outside the code
  // page rings the bell, é arrives as one character.
  terminal.Send("1\x1b[99~\x1b[15~\xe2\x82\xac" "2\xc3\xa9");
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.bells() == 1 && terminal.Row(1).size() == 5; }))
      << terminal.Screen();
  EXPECT_EQ(terminal.Row(1), "P>12?");
  terminal.Send("\x15" "3\r");  // Ctrl+U clears
  ASSERT_TRUE(terminal.WaitForRow(2, "=3")) << terminal.Screen();
}

}  // namespace
