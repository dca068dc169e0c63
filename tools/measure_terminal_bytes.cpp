// Measures what the terminal receives from the program on an emulated 80 x 25
// terminal (the pseudo-terminal + libvterm harness), beside the same actions
// at a Python input() prompt with readline and at a bash `read -e` prompt:
//
//   - the time to the first prompt when the terminal answers its start-up
//     questions at once, after 50 ms, or never (median of several runs);
//   - the bytes of the first frame;
//   - the bytes of the first frame and of a whole typical run (5, 36, 27.5,
//     Enter) as the terminal receives them, per TERM; and the renderer's
//     share of them per family;
//   - the bytes per key of Backspace at the end of a line, Left, Right, Home
//     and End, and per redo line once the text area scrolls;
//   - the write(2) calls of a 10,000-key paste (when strace is on PATH).
//
// Each key is sent after the previous one's output has been quiet for a
// while: a measurement, not a test. Build on request:
//   cmake --build build --target measure_terminal_bytes
//   ./build/tests/measure_terminal_bytes
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/fakes.h"
#include "console/print.h"
#include "console/scripted_keys.h"
#include "console/text_screen.h"
#include "conversion/dialogue.h"
#include "harness/vterm_harness.h"
#include "platform/posix/terminal_display.h"
#include "runtime/termination.h"

namespace {

using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPrompt = "Ore ..........";

void Settle(PtySession& s, milliseconds quiet = milliseconds(60)) {
  s.WaitForQuiet(quiet);
}

// The bytes the terminal receives for one key.
std::size_t BytesFor(PtySession& s, const std::string& key) {
  Settle(s);
  const std::size_t before = s.output().size();
  s.SendKeys(key);
  Settle(s);
  return s.output().size() - before;
}

// How a terminal answers the program's start-up questions.
enum class Answer { AtOnce, After50Ms, Never };

// Milliseconds from the start of the program to the first prompt on screen.
double FirstPromptMs(Answer answer) {
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  const auto start = Clock::now();
  PtySession s(options);
  std::vector<std::pair<Clock::time_point, std::string>> delayed;
  if (answer == Answer::Never) {
    s.terminal().SetReplySink([](std::string_view) {});
  } else if (answer == Answer::After50Ms) {
    s.terminal().SetReplySink([&](std::string_view reply) {
      delayed.emplace_back(Clock::now() + milliseconds(50), std::string(reply));
    });
  }
  while (!s.terminal().Contains(kPrompt) && !s.exited() &&
         Clock::now() - start < std::chrono::seconds(5)) {
    s.WaitUntil([&] { return s.terminal().Contains(kPrompt); }, milliseconds(3));
    for (auto& [due, reply] : delayed) {
      if (!reply.empty() && Clock::now() >= due) {
        s.SendKeys(reply);
        reply.clear();
      }
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Actions {
  std::size_t first_frame = 0, backspace = 0, left = 0, right = 0, home = 0, end = 0;
};

// The editing keys on a line of 15 characters, typed at a prompt.
Actions MeasureEditing(const ProgramOptions& options, const std::string& ready_text) {
  PtySession s(options);
  s.WaitForRawMode();
  s.WaitForText(ready_text);
  Settle(s);
  Actions a;
  a.first_frame = s.output().size();
  for (char c : std::string("123456789012345")) BytesFor(s, std::string(1, c));
  a.backspace = BytesFor(s, "\x7f");
  BytesFor(s, "6");
  a.left = BytesFor(s, "\x1b[D");
  a.right = BytesFor(s, "\x1b[C");
  a.home = BytesFor(s, "\x1b[H");
  a.end = BytesFor(s, "\x1b[F");
  s.SendKeys("\x03");
  s.WaitForExit(milliseconds(2000));
  return a;
}

// Bytes per redo line once the redo lines have reached the bottom of the
// text area, so that every one scrolls it (two rows: the message and the
// prompt again).
double ScrollingRedoBytes() {
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  PtySession s(options);
  s.WaitForRawMode();
  s.WaitForText(kPrompt);
  for (int i = 0; i < 10; ++i) {
    BytesFor(s, "x");
    BytesFor(s, "\r");
  }
  std::size_t total = 0;
  constexpr int kLines = 10;
  for (int i = 0; i < kLines; ++i) {
    BytesFor(s, "x");
    total += BytesFor(s, "\r");
  }
  s.SendKeys("\x03");
  s.WaitForExit(milliseconds(2000));
  return static_cast<double>(total) / kLines;
}

// Bytes of one scroll of the text area on its own: a full screen of text,
// then a line end on the bottom row of the text area (the blank row that
// comes in is drawn too).
std::size_t OneScrollBytes() {
  veldanor::Console console;
  veldanor::ClearScreen(console);
  for (int row = 1; row <= 25; ++row) {
    veldanor::SetCursor(console, row, 1);
    veldanor::PrintText(console, std::string(79, static_cast<char>('A' + row % 26)),
                        veldanor::PrintTerminator::Semicolon);
  }
  veldanor::SetCursor(console, 24, 1);
  veldanor::platform::ScreenRenderer renderer;
  renderer.Render(console.screen);
  veldanor::WriteChar(console, 13);
  return renderer.Render(console.screen).size();
}

// The bytes of a typical run on a terminal of the given TERM: up to the first
// prompt (the start-up questions, the first frame), and in all, put-back
// included, each key typed once the last one's output is quiet.
struct RunBytes {
  std::size_t first_frame = 0, whole_run = 0;
};
RunBytes TypicalRunBytes(const std::string& term) {
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  options.env = {"TERM=" + term, "LC_ALL=C.UTF-8"};
  PtySession s(options);
  s.WaitForRawMode();
  s.WaitForText(kPrompt);
  Settle(s);
  RunBytes bytes;
  bytes.first_frame = s.output().size();
  for (char c : std::string("5\r36\r27.5\r\r")) BytesFor(s, std::string(1, c));
  s.WaitForExit(milliseconds(2000));
  bytes.whole_run = s.output().size();
  return bytes;
}

// The same run in the program's own dialogue, the renderer's updates alone
// (each key after a pause, so one update a key), for one way of drawing.
RunBytes RendererRunBytes(veldanor::platform::ScreenRenderer renderer) {
  using namespace veldanor;
  Console console;
  veldanor::testkit::SetTerminalSize(console, 80, 25);
  veldanor::testkit::ScriptedKeys keys;
  struct Counting : Display {
    platform::ScreenRenderer* renderer = nullptr;
    RunBytes bytes;
    void Show(const TextScreen& screen) override { Count(renderer->Render(screen).size()); }
    void Repaint(const TextScreen& screen) override { Count(renderer->RenderAll(screen).size()); }
    void Beep() override {}
    void Count(std::size_t n) {
      if (bytes.first_frame == 0) bytes.first_frame = n;
      bytes.whole_run += n;
    }
  } display;
  display.renderer = &renderer;
  console.display = &display;
  console.keys = &keys;
  for (std::string_view answer : {"5", "36", "27.5", ""}) {
    keys.Pause();
    for (char c : answer) keys.Type(std::string_view(&c, 1)).Pause();
    keys.Enter();
  }
  try {
    ConversionDialogue(console);
  } catch (const RunTimeError&) {
  }
  display.Show(console.screen);
  display.bytes.whole_run += renderer.PutBackBytes().size();
  return display.bytes;
}

// write(2) calls of a run that is pasted 10,000 digits at the hours prompt
// (the line takes 255, every later batch of 16 is refused with a bell), then
// Esc and the whole dialogue.
long PasteWrites() {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  char trace_template[] = "/tmp/veldanor-strace-XXXXXX";
  const int fd = ::mkstemp(trace_template);
  if (fd < 0) return -1;
  ::close(fd);
  ProgramOptions options;
  options.path = "/usr/bin/strace";
  options.args = {"-f", "-e", "trace=write", "-o", trace_template, VELDANOR_BINARY};
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  PtySession s(options);
  s.WaitForRawMode();
  s.WaitForText(kPrompt);
  std::string paste;
  paste.append(10000, '1');
  paste +=
      "\x15"
      "5\r36\r27.5\r\r";
  s.SendKeys(paste);
  s.WaitForExit(milliseconds(60000));
  std::ifstream in(trace_template);
  long writes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("write(") != std::string::npos) ++writes;
  }
  ::unlink(trace_template);
  return writes;
}

}  // namespace

int main() {
  constexpr int kRuns = 15;
  std::vector<double> at_once, after_50, never;
  for (int i = 0; i < kRuns; ++i) {
    at_once.push_back(FirstPromptMs(Answer::AtOnce));
    after_50.push_back(FirstPromptMs(Answer::After50Ms));
    never.push_back(FirstPromptMs(Answer::Never));
  }
  std::printf(
      "first prompt, median of %d runs (ms): answering at once %.1f, after 50 ms %.1f, "
      "silent %.1f\n",
      kRuns, Median(at_once), Median(after_50), Median(never));

  ProgramOptions ours;
  ours.path = VELDANOR_BINARY;
  ours.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  ProgramOptions python;
  python.path = "/bin/sh";
  python.args = {"-c", "exec python3 -c 'import readline; input(\"Ore .......... \")'"};
  python.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  ProgramOptions bash;
  bash.path = "/bin/bash";
  bash.args = {"--norc", "--noprofile", "-c", "exec 2>&1; read -e -p 'Ore .......... ' x"};
  bash.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "INPUTRC=/dev/null"};

  const Actions a = MeasureEditing(ours, kPrompt);
  const Actions p = MeasureEditing(python, kPrompt);
  const Actions b = MeasureEditing(bash, kPrompt);
  std::printf("%-34s %10s %14s %12s\n", "bytes per key, line of 15", "veldanor", "python input",
              "bash read -e");
  const auto row = [](const char* name, std::size_t x, std::size_t y, std::size_t z) {
    std::printf("%-34s %10zu %14zu %12zu\n", name, x, y, z);
  };
  row("Backspace at the end", a.backspace, p.backspace, b.backspace);
  row("Left", a.left, p.left, b.left);
  row("Right", a.right, p.right, b.right);
  row("Home", a.home, p.home, b.home);
  row("End", a.end, p.end, b.end);
  std::printf("first frame (to the first prompt): %zu bytes\n", a.first_frame);
  std::printf("redo line that scrolls the text area two rows: %.1f bytes\n", ScrollingRedoBytes());
  std::printf("one scroll of the text area (a blank row comes in): %zu bytes\n", OneScrollBytes());
  for (const char* term : {"xterm-256color", "rxvt-unicode-256color", "st-256color"}) {
    const RunBytes run = TypicalRunBytes(term);
    std::printf("typical run, TERM=%s: first frame %zu bytes, whole run %zu bytes\n", term,
                run.first_frame, run.whole_run);
  }
  {
    using veldanor::platform::ScreenRenderer;
    using veldanor::platform::TerminalFamily;
    const struct {
      const char* name;
      TerminalFamily family;
    } ways[] = {
        {"xterm family", TerminalFamily::Xterm},
        {"rxvt family", TerminalFamily::Rxvt},
        {"st family", TerminalFamily::St},
        {"screen family (every blank written)", TerminalFamily::Screen},
    };
    for (const auto& way : ways) {
      const RunBytes run = RendererRunBytes(ScreenRenderer(way.family));
      std::printf("renderer alone, %s: first frame %zu bytes, whole run %zu bytes\n", way.name,
                  run.first_frame, run.whole_run);
    }
  }
  const long writes = PasteWrites();
  if (writes >= 0)
    std::printf("write calls for a 10,000-key paste and the dialogue: %ld\n", writes);
  return 0;
}
