// The terminal's size, its cursor style and its cursor position report.
// What is asked and what comes back:
//
//   TIOCGWINSZ       ioctl on the display's descriptor: columns and rows
//   DCS $ q SP q ST  DECRQSS, written to the display: which DECSCUSR style
//                    is the cursor? (DCS = ESC P, ST = ESC \)
//   DCS 1 $ r n SP q ST  the answer, read among the keys: style n
//   CSI 6 n          DSR, written to the display: where is the cursor?
//   CSI r ; c R      CPR, read among the keys: row r, column c (1-based);
//                    keys typed meanwhile may come before or after it and
//                    are kept for the keyboard
//
// A terminal answers in the order it was asked, so once the position report
// has come no style report is still on its way. The answers are read by the
// key decoder whenever they arrive (start-up does not wait for them: the
// program's first screen operation places the cursor itself).
#include "platform/terminal_queries.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <string_view>

#include "platform/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::string_view kCursorPositionRequest = "\x1b[6n";
constexpr std::string_view kCursorStyleRequest = "\x1bP$q q\x1b\\";

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

void SendStartUpQueries(int in_fd, int out_fd, TerminalFamily family, TerminalReplies& replies) {
  // Only the style is of use; the position report that follows tells that
  // no style report is coming any more.
  if (!ReportsCursorStyle(family) || !SameTerminal(in_fd, out_fd)) return;
  std::string questions(kCursorStyleRequest);
  questions += kCursorPositionRequest;
  replies.style_expected = replies.position_expected = WriteAll(out_fd, questions, -1);
  replies.asked_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
}

TerminalSize QueryTerminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) size.width = ws.ws_col;
    if (ws.ws_row > 0) size.height = ws.ws_row;
  }
  return size;
}

}  // namespace veldanor::platform
