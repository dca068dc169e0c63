// Runs the program on an emulated 80 x 25 terminal (pseudo-terminal and
// libvterm, as the end-to-end tests do), types a key script into it, and
// prints what the terminal shows at the script's marks as JSON: every cell
// (character, foreground, background, blink, bold) and the cursor. The page's
// test (tests/web) compares the browser's terminal widget with it.
//
// The script comes on standard input, one command a line:
//   keys HEX        send these bytes (hex digits, two a byte) as typed keys
//   text TEXT       wait until the screen shows TEXT (UTF-8) somewhere
//   gone TEXT       wait until the screen no longer shows TEXT
//   cursor ROW COL  wait until the cursor stands at ROW, COL
//   bells N         wait until the terminal has rung its bell N times in all
//   settle          wait until the program waits for a key, all it wrote shown
//   snap NAME       record the screen under NAME
//   exit HEX        send the bytes again and again until the program ends
//                   (a key that the exit prompt's pause throws away is sent anew)
// Every wait is bounded; a wait that runs out fails the run (exit status 1)
// with the screen on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/vterm_harness.h"
#include "terminal/code_page_437.h"

namespace {

using std::chrono::milliseconds;
using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;
using veldanor::testkit::TermCell;
using veldanor::testkit::TermCursorShape;
using veldanor::testkit::VirtualTerminal;

constexpr milliseconds kWaitLimit{10000};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

const char* ShapeName(TermCursorShape shape) {
  switch (shape) {
    case TermCursorShape::Block: return "block";
    case TermCursorShape::Underline: return "underline";
    case TermCursorShape::Bar: return "bar";
  }
  return "block";
}

// {"name":..., "cells":[[[char, fg, bg, blink, bold], ...], ...], "cursor":{...}}
std::string Snapshot(const std::string& name, const VirtualTerminal& terminal) {
  std::string out = "{\"name\":";
  AppendJsonString(out, name);
  out += ",\"cells\":[";
  for (int row = 1; row <= terminal.rows(); ++row) {
    out += row > 1 ? ",[" : "[";
    for (int column = 1; column <= terminal.cols(); ++column) {
      const TermCell cell = terminal.Cell(row, column);
      out += column > 1 ? ",[" : "[";
      AppendJsonString(out, veldanor::platform::EncodeUtf8(cell.character));
      out += ',' + std::to_string(cell.fg) + ',' + std::to_string(cell.bg) + ',' +
             (cell.blink ? "true" : "false") + ',' + (cell.bold ? "true" : "false") + ']';
    }
    out += ']';
  }
  out += "],\"cursor\":{\"row\":" + std::to_string(terminal.cursor_row()) +
         ",\"column\":" + std::to_string(terminal.cursor_column()) +
         ",\"visible\":" + (terminal.cursor_visible() ? "true" : "false") + ",\"shape\":\"" +
         ShapeName(terminal.cursor_shape()) +
         "\",\"blink\":" + (terminal.cursor_blink() ? "true" : "false") + "}}";
  return out;
}

// True while the program is blocked in poll(2) or ppoll(2) with no
// timeout, which it is only when it waits for a key (the escape timeout of
// a half-read sequence polls with a timeout). Read from /proc/PID/syscall:
// the system call's number and arguments (x86-64 numbering).
bool WaitsForKey(pid_t pid) {
  static_assert(sizeof(void*) == 8, "the poll calls are looked up by their x86-64 numbers");
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout)) return false;
  // poll's timeout is an int: -1 shows as its 32 bits; ppoll's is a
  // pointer to it, null for none.
  if (number == "7") return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
  return number == "271" && timeout == "0x0";
}

class Runner {
 public:
  explicit Runner(PtySession& session) : session_(session) {}

  bool Run(std::istream& script) {
    std::string line;
    while (std::getline(script, line)) {
      if (line.empty()) continue;
      const std::size_t space = line.find(' ');
      const std::string command = line.substr(0, space);
      const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
      if (!Do(command, argument)) {
        std::cerr << "screen_cells: '" << line << "' did not come true; the screen:\n"
                  << session_.terminal().ScreenText() << "\n";
        return false;
      }
    }
    return true;
  }

  const std::vector<std::string>& snapshots() const { return snapshots_; }

 private:
  bool Do(const std::string& command, const std::string& argument) {
    VirtualTerminal& terminal = session_.terminal();
    if (command == "keys") {
      session_.SendKeys(FromHex(argument));
      return true;
    }
    if (command == "text") {
      return session_.WaitUntil([&] { return terminal.Contains(argument); }, kWaitLimit);
    }
    if (command == "gone") {
      return session_.WaitUntil([&] { return !terminal.Contains(argument); }, kWaitLimit);
    }
    if (command == "cursor") {
      int row = 0, column = 0;
      std::istringstream(argument) >> row >> column;
      return session_.WaitUntil(
          [&] { return terminal.cursor_row() == row && terminal.cursor_column() == column; },
          kWaitLimit);
    }
    if (command == "bells") {
      const int bells = std::stoi(argument);
      return session_.WaitUntil([&] { return terminal.bells() >= bells; }, kWaitLimit);
    }
    if (command == "settle") return Settle();
    if (command == "snap") {
      snapshots_.push_back(Snapshot(argument, terminal));
      return true;
    }
    if (command == "exit") {
      const std::string keys = FromHex(argument);
      const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
      while (!session_.exited() && std::chrono::steady_clock::now() < deadline) {
        session_.SendKeys(keys);
        session_.WaitForExit(milliseconds(100));
      }
      return session_.WaitForExit(milliseconds(1));
    }
    std::cerr << "screen_cells: unknown command " << command << "\n";
    return false;
  }

  // The program waits for a key and the terminal has read all it wrote: the
  // wait has been seen twice with nothing read in between (the second look
  // comes after a read of the terminal, so a write just before the wait is in).
  // A program still in the wait it was in before the last keys were sent
  // looks settled too: first it has read them (as far as its read count
  // shows, for up to two seconds, since a loaded machine may not run it at
  // once).
  bool Settle() {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    session_.WaitUntilAllRead(milliseconds(2000));
    int quiet_looks = 0;
    while (std::chrono::steady_clock::now() < deadline && !session_.exited()) {
      const std::size_t before = session_.output().size();
      const bool waiting = WaitsForKey(session_.pid());
      session_.WaitUntil([] { return false; }, milliseconds(2));
      const bool read_nothing = session_.output().size() == before;
      quiet_looks = waiting && read_nothing ? quiet_looks + 1 : 0;
      if (quiet_looks >= 2) return true;
    }
    return session_.exited();
  }

  PtySession& session_;
  std::vector<std::string> snapshots_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: screen_cells < SCRIPT\n";
    return 2;
  }
  (void)argv;
  ProgramOptions options;
  options.path = VELDANOR_BINARY;
  options.env = {"TERM=xterm-256color"};
  options.kill_timeout = milliseconds(60000);
  PtySession session(options);
  if (!session.WaitForRawMode()) {
    std::cerr << "screen_cells: the program did not start\n";
    return 1;
  }
  Runner runner(session);
  const bool ok = runner.Run(std::cin);
  std::string out = "{\"snapshots\":[";
  for (std::size_t i = 0; i < runner.snapshots().size(); ++i) {
    if (i > 0) out += ',';
    out += runner.snapshots()[i];
  }
  out += "],\"exit_status\":" + std::to_string(session.exited() ? session.exit_code() : -1) +
         ",\"bells\":" + std::to_string(session.terminal().bells()) + "}\n";
  std::cout << out;
  return ok ? 0 : 1;
}
