// The line editor on a real terminal emulator: the editor driver runs under a
// pseudo-terminal inside libvterm and gets the bytes real terminals send
// for each key; the tests look at the emulated screen, cursor and bell, and
// at standard output byte for byte when it is redirected.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/dialogue_script.h"
#include "harness/vterm_harness.h"

namespace veldanor::testkit {
namespace {

// The driver with one number request per prompt, on an 80 x 25 terminal.
class LineEditorEndToEnd : public VtermTest {
 protected:
  PtySession& Run(std::vector<std::string> prompts, std::string stdin_path = "",
                  std::string stdout_path = "") {
    ProgramOptions options;
    options.path = DriverPath("editor_driver");
    options.args = std::move(prompts);
    options.stdin_path = std::move(stdin_path);
    options.stdout_path = std::move(stdout_path);
    return StartForKeys(options);
  }
  // The editor waits for a key with `row` showing `text`.
  bool WaitForRow(int row, const std::string& text) {
    return WaitUntil([&] { return terminal().cursor_visible() && Row(row) == text; });
  }
  // The same, with the cursor at `cursor`: whichever updates brought them,
  // once both show, the keys sent so far have been acted on.
  bool WaitForRow(int row, const std::string& text, std::pair<int, int> cursor) {
    return WaitUntil(
        [&] { return terminal().cursor_visible() && Row(row) == text && Cursor() == cursor; });
  }
  // A marker behind the keys under test: Home moves the cursor to `home`
  // (then every key before it has been acted on and shown), End brings it
  // back to `end`.
  bool HomeAndBack(std::pair<int, int> home, std::pair<int, int> end) {
    Send(kHome);
    if (!WaitUntil([&] { return Cursor() == home; })) return false;
    Send(kEnd);
    return WaitUntil([&] { return Cursor() == end; });
  }
};

TEST_F(LineEditorEndToEnd, TypingAndEditingWithRealKeys) {
  Run({"Ore: "});
  // The cursor's shape comes behind the cells of the first update.
  ASSERT_TRUE(WaitUntil([&] {
    return WaitForRow(1, "Ore:") && terminal().cursor_shape() == TermCursorShape::Underline;
  })) << Screen();
  Send("12345");
  Send(kLeft);
  Send(kLeft);
  Send("X");
  ASSERT_TRUE(WaitForRow(1, "Ore: 123X5", {1, 10})) << Screen();
  Send(kHome);
  Send(kIns);
  Send("9");
  ASSERT_TRUE(WaitUntil([&] {
    return WaitForRow(1, "Ore: 9123X5") && terminal().cursor_shape() == TermCursorShape::Block;
  })) << Screen();
  Send(kDel);
  ASSERT_TRUE(WaitForRow(1, "Ore: 923X5", {1, 7})) << Screen();
  Send(kEnd);  // switches insert mode off
  Send(kCtrlLeft);
  ASSERT_TRUE(WaitUntil([&] {
    return Cursor() == std::pair{1, 6} && terminal().cursor_shape() == TermCursorShape::Underline;
  })) << Screen();
  Send(kCtrlRight);
  ASSERT_TRUE(WaitUntil([&] { return Cursor() == std::pair{1, 11}; })) << Screen();
  Send("\x7f\x7f");  // Backspace as the terminal sends it
  ASSERT_TRUE(WaitForRow(1, "Ore: 923")) << Screen();
  Send("\r");
  ASSERT_TRUE(WaitForRow(2, "=923")) << Screen();
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(LineEditorEndToEnd, EscOnATwoRowLine) {
  const std::string prompt(25, 'p');
  Run({prompt});
  ASSERT_TRUE(WaitForRow(1, prompt)) << Screen();
  Send(std::string(70, '4'));
  ASSERT_TRUE(WaitForRow(2, std::string(15, '4'))) << Screen();
  Send("\x1b");
  ASSERT_TRUE(WaitForRow(2, "", {1, 26})) << Screen();
  EXPECT_EQ(Row(1), prompt);
  Send("7\r");
  ASSERT_TRUE(WaitForRow(2, "=7")) << Screen();
}

TEST_F(LineEditorEndToEnd, TheLimitAndTheDiscardedBatch) {
  Run({"P>"});
  ASSERT_TRUE(WaitForRow(1, "P>")) << Screen();
  Send(std::string(255, '0'));
  ASSERT_TRUE(WaitForRow(4, std::string(17, '0'))) << Screen();
  ASSERT_TRUE(HomeAndBack({1, 3}, {4, 18})) << Screen();
  EXPECT_EQ(terminal().bells(), 0);
  Send("1");  // the 256th character
  ASSERT_TRUE(WaitUntil([&] { return terminal().bells() == 1; })) << Screen();
  ASSERT_TRUE(HomeAndBack({1, 3}, {4, 18})) << Screen();
  EXPECT_EQ(Row(4), std::string(17, '0'));
  // Cut to 250, then 10 characters at once: discarded together, one bell.
  for (int i = 0; i < 5; ++i) Send("\x7f");
  ASSERT_TRUE(WaitForRow(4, std::string(12, '0'))) << Screen();
  Send("5555555555");
  ASSERT_TRUE(WaitUntil([&] { return terminal().bells() == 2; })) << Screen();
  ASSERT_TRUE(HomeAndBack({1, 3}, {4, 13})) << Screen();
  EXPECT_EQ(terminal().bells(), 2);
  EXPECT_EQ(Row(4), std::string(12, '0'));
  Send("\r");
  ASSERT_TRUE(WaitForRow(5, "=0")) << Screen();
}

TEST_F(LineEditorEndToEnd, LineEndingInTheLastColumn) {
  const std::string prompt(25, 'p');
  Run({prompt, "next"});
  ASSERT_TRUE(WaitForRow(1, prompt)) << Screen();
  Send(std::string(55, '0'));
  ASSERT_TRUE(WaitUntil([&] { return Cursor() == std::pair{2, 1}; })) << Screen();
  EXPECT_EQ(Row(1), prompt + std::string(55, '0'));
  Send("\r");
  ASSERT_TRUE(WaitForRow(4, "next")) << Screen();
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "=0");
}

TEST_F(LineEditorEndToEnd, RedoRowsForBadFields) {
  Run({"N: "});
  ASSERT_TRUE(WaitForRow(1, "N:")) << Screen();
  Send("1,2\r");
  ASSERT_TRUE(WaitForRow(4, "N:")) << Screen();
  EXPECT_EQ(Row(1), "N: 1,2");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Redo from start");
  Send("1E39\r");
  ASSERT_TRUE(WaitForRow(8, "N:")) << Screen();
  EXPECT_EQ(Row(4), "N: 1E39");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Overflow");
  EXPECT_EQ(Row(7), "Redo from start");
  Send("2.5D-1\r");
  ASSERT_TRUE(WaitForRow(9, "=0.25")) << Screen();
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(LineEditorEndToEnd, CtrlCAndSigintBreakBehindTheText) {
  {
    Run({"P>"});
    ASSERT_TRUE(WaitForRow(1, "P>")) << Screen();
    Send("12");
    Send(kHome);
    Send("\x03");
    EXPECT_EQ(ExitCode(), 3);
    EXPECT_EQ(Row(1), "P>12*Break*#");
  }
  {
    Run({"P>"});
    ASSERT_TRUE(WaitForRow(1, "P>")) << Screen();
    Send("34");
    ASSERT_TRUE(WaitForRow(1, "P>34")) << Screen();
    kill(session().pid(), SIGINT);
    EXPECT_EQ(ExitCode(), 3);
    EXPECT_EQ(Row(1), "P>34*Break*#");
  }
}

TEST_F(LineEditorEndToEnd, Utf8TypedCharactersAndUnknownSequences) {
  Run({"P>"});
  ASSERT_TRUE(WaitForRow(1, "P>")) << Screen();
  // An unknown sequence and F5 are ignored, a character outside the code
  // page rings the bell, é arrives as one character.
  Send(
      "1\x1b[99~\x1b[15~\xe2\x82\xac"
      "2\xc3\xa9");
  ASSERT_TRUE(WaitUntil([&] { return terminal().bells() == 1 && Row(1) == "P>12\u00e9"; }))
      << Screen();
  EXPECT_EQ(Row(1), "P>12\u00e9");
  Send(
      "\x15"
      "3\r");  // Ctrl+U clears
  ASSERT_TRUE(WaitForRow(2, "=3")) << Screen();
}

TEST_F(LineEditorEndToEnd, RedirectedStreamsByteForByte) {
  // Both redirected: CR LF line ends, a redo, the result; nothing on the screen.
  {
    const std::string out = TempPath("both.out");
    Run({"N="}, WriteFile("both.in", "1,2\r\n5\r\n"), out);
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadFile(out), "N=1,2\r\n\r\nRedo from start\r\nN=5\r\n=5\r\n#");
  }
  // Input ending inside a line: the partial line is not written; error 62.
  {
    const std::string out = TempPath("short.out");
    Run({"N="},
        WriteFile("short.in", std::string("1\0"
                                          "2",
                                          3)),
        out);
    EXPECT_EQ(ExitCode(), 4);
    EXPECT_EQ(ReadFile(out), "N=#");
  }
  // Output redirected, keys typed: the echo on the terminal, the prompt, the
  // bell, the line and the line end in the file.
  {
    const std::string out = TempPath("typed.out");
    Run({"N="}, "", out);
    ASSERT_TRUE(WaitUntil([&] { return terminal().cursor_visible(); })) << Screen();
    Send(
        "\x07"
        "7");
    Send(kLeft);
    ASSERT_TRUE(WaitForRow(1, "7", {1, 1})) << Screen();
    Send("\r");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadFile(out), "N=\a7\r\n=7\r\n#");
    EXPECT_EQ(Row(1), "7");
  }
}

TEST_F(LineEditorEndToEnd, BellKeysAndIgnoredKeysAsTerminalsSendThem) {
  Run({"P>"});
  ASSERT_TRUE(WaitForRow(1, "P>")) << Screen();
  Send("12");
  ASSERT_TRUE(WaitForRow(1, "P>12")) << Screen();
  // Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgDn, Ctrl+PgUp, Shift+Tab, Alt+A,
  // Alt+1, Shift+F1, Ctrl+F5, Ctrl+G, Ctrl+L: one bell each.
  // clang-format off
  const char* const bell_keys[] = {
      "\x1b[A", "\x1b[B", "\x1b[5~", "\x1b[6~", "\x1b[1;5H", "\x1b[6;5~", "\x1b[5;5~", "\x1b[Z",
      // ESC and a character, in two literals so that the hex escape ends.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "\x1b" "a", "\x1b" "1", "\x1b[1;2P", "\x1b[15;5~", "\x07", "\x0c"};
  // clang-format on
  for (const char* key : bell_keys) Send(key);
  ASSERT_TRUE(WaitUntil([&] { return terminal().bells() == 14; })) << terminal().bells();
  // F1, F12, Alt+Esc, Ctrl+Up, an unknown sequence: nothing.
  for (const char* key : {"\x1bOP", "\x1b[24~", "\x1b\x1b", "\x1b[1;5A", "\x1b[200~"}) Send(key);
  // A marker behind them: Left lands one column left of where they left the
  // cursor, the end of the line in column 5.
  Send(kLeft);
  ASSERT_TRUE(WaitForRow(1, "P>12", {1, 4})) << Screen();
  EXPECT_EQ(terminal().bells(), 14);
  Send("\r");
  ASSERT_TRUE(WaitForRow(2, "=12")) << Screen();
}

}  // namespace
}  // namespace veldanor::testkit
