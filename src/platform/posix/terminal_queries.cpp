// The terminal's size and the questions the keyboard asks it. What is
// asked and what comes back (DCS = ESC P, ST = ESC \, CSI = ESC [):
//
//   TIOCGWINSZ       ioctl on the display's descriptor: columns and rows
//   DCS $ q SP q ST  DECRQSS: which DECSCUSR style is the cursor?
//   DCS 1 $ r n SP q ST  the answer: style n (DCS 0 $ r ST: not known)
//   CSI c            DA, primary device attributes: what terminal is this?
//   CSI ? p ; ... c  the answer, which every terminal gives; it comes last,
//                    so once it is in no answer asked before it is coming.
//                    DA alone is asked once more at the end of a run whose
//                    last update scrolled (SendAttributesQuestion): its
//                    answer tells that the terminal has taken the scroll
//
// The questions go out in one write, in this order, and a terminal answers
// in the order it was asked. The answers are read among the keys whenever
// they arrive (nothing waits for them before the first screen, which places
// the cursor itself); keys typed meanwhile may come before or after them.
// Only the families that answer the cursor style are asked anything: the
// device attributes would buy nothing on their own.
#include "platform/posix/terminal_queries.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <string_view>

#include "platform/posix/write_all.h"

namespace veldanor::platform {
namespace {

constexpr std::string_view kCursorStyleRequest = "\x1bP$q q\x1b\\";
constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

long long SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string StartUpQuestions(TerminalFamily family) {
  std::string questions;
  if (ReportsCursorStyle(family)) questions += kCursorStyleRequest;
  if (!questions.empty()) questions += kDeviceAttributesRequest;
  return questions;
}

bool SendStartUpQueries(int in_fd, const TerminalQuestions& asked, TerminalReplies& replies) {
  if (asked.fd < 0 || !SameTerminal(in_fd, asked.fd)) return false;
  const std::string questions = StartUpQuestions(asked.family);
  if (questions.empty() || !WriteAll(asked.fd, questions, -1)) return false;
  replies.style_expected = questions.starts_with(kCursorStyleRequest);
  replies.attributes_expected = true;
  replies.asked_ms = SteadyNowMs();
  return true;
}

bool SendAttributesQuestion(const TerminalQuestions& asked, TerminalReplies& replies) {
  if (asked.fd < 0 || !WriteAll(asked.fd, kDeviceAttributesRequest, -1)) return false;
  replies.attributes_expected = true;
  replies.asked_ms = SteadyNowMs();
  return true;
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
