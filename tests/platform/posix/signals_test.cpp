// The signal handlers in a forked child: each ending, stopping or crashing
// signal puts the terminal back first (seen here as a byte on a pipe), and
// the process ends by that signal; the guard puts the old dispositions back.
#include "platform/posix/signals.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "harness/redirected_run.h"
#include "platform/posix/wakeup.h"

namespace veldanor::platform {
namespace {

int report_fd = -1;

void Report(char byte) {
  [[maybe_unused]] ssize_t n = write(report_fd, &byte, 1);
}

struct ChildResult {
  std::string reported;
  int status = 0;
};

// Runs `body` in a child with the handlers installed; `parent` may act on
// the child (by pid) before it is waited for. The child's process group is
// its own, and a shell-like parent in the same session controls it, so a
// stop signal stops it; with own_session the child leads a session of its
// own instead, where no stop can happen.
ChildResult RunChild(const std::function<void()>& body,
                     const std::function<void(pid_t)>& parent = nullptr, bool own_session = false) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    report_fd = fds[1];
    if (own_session) {
      setsid();
    } else {
      setpgid(0, 0);
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    {
      SignalHandlersGuard guard({[] { Report('P'); },
                                 [] {
                                   Report('R');
                                   return true;
                                 }});
      body();
    }
    _exit(0);
  }
  close(fds[1]);
  if (parent) parent(pid);
  ChildResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = status;
  result.reported = veldanor::testkit::ReadAll(fds[0]);
  close(fds[0]);
  return result;
}

using veldanor::testkit::kSanitized;

// Every signal whose default action ends the process, the real-time ones
// included: none may leave the terminal in raw mode. A signal that cannot be
// raised at all here (an emulator may lack the last real-time signal) is
// named in a skip note, after all the others have been checked.
TEST(Signals, EndingSignalsPutBackThenEndBySignal) {
  constexpr int kCannotRaise = 99;
  std::string not_raised;
  std::vector<int> signals = {SIGTERM,   SIGHUP,  SIGQUIT, SIGINT, SIGALRM, SIGUSR1,  SIGUSR2,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGXCPU, SIGSTKFLT};
#ifdef VELDANOR_HAVE_SIGRTMIN  // unless built without the real-time signals
  for (int s : {SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) signals.push_back(s);
#endif
  for (int s : signals) {
    SCOPED_TRACE(s);
    const ChildResult r = RunChild([s] {
      if (raise(s) != 0) _exit(kCannotRaise);
    });
    if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == kCannotRaise && r.reported.empty()) {
      not_raised += " " + std::to_string(s);
      continue;
    }
    EXPECT_EQ(r.reported, "P");
    ASSERT_TRUE(WIFSIGNALED(r.status));
    EXPECT_EQ(WTERMSIG(r.status), s);  // a parent shell shows 128 + n
  }
  if (!not_raised.empty()) {
    GTEST_SKIP() << "raise() fails here for signal" << not_raised << "; every other signal passed";
  }
}

TEST(Signals, IgnoredHangUpStaysIgnored) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    SignalHandlersGuard guard({});
    raise(SIGHUP);
    _exit(5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(Signals, CrashSignalsPutBackThenDie) {
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(s);
    const ChildResult r = RunChild([s] {
      if (s == SIGABRT) std::abort();
      raise(s);
    });
    EXPECT_EQ(r.reported.substr(0, 1), "P");
    if (kSanitized) {
      // The sanitizers' own handler takes some of them and exits with an
      // error, or aborts when told to (abort_on_error).
      EXPECT_TRUE(WIFSIGNALED(r.status) ? WTERMSIG(r.status) == s || WTERMSIG(r.status) == SIGABRT
                                        : WEXITSTATUS(r.status) != 0)
          << r.status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
      EXPECT_EQ(WTERMSIG(r.status), s);
    }
  }
}

TEST(Signals, StopPutsBackAndContinueResumesAndRequestsRepaint) {
  const ChildResult r = RunChild(
      [] {
        TakeRepaintRequest();
        raise(SIGTSTP);
        // Here after SIGCONT.
        if (!TakeRepaintRequest()) _exit(3);
      },
      [](pid_t pid) {
        int status = 0;
        waitpid(pid, &status, WUNTRACED);
        EXPECT_TRUE(WIFSTOPPED(status));
        kill(pid, SIGCONT);
      });
  EXPECT_EQ(r.reported, "PR");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

// A stop that cannot happen: in a session of its own the process group is
// orphaned and the kernel discards SIGTSTP. The terminal is put back, taken
// again at once, and the screen repainted, as after a resume.
TEST(Signals, StopThatCannotHappenTakesTheTerminalAgain) {
  const ChildResult r = RunChild(
      [] {
        TakeRepaintRequest();
        raise(SIGTSTP);
        if (!TakeRepaintRequest()) _exit(3);
      },
      nullptr, true);
  EXPECT_EQ(r.reported, "PR");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

// The stop and resume handlers change the terminal's settings, which may set
// errno; the interrupted code finds errno as it left it.
TEST(Signals, StopAndResumeKeepErrno) {
  const ChildResult r = RunChild(
      [] {
        // The actions set errno, as a failing tcsetattr would.
        signal_state.actions = {[] { errno = EBADF; },
                                [] {
                                  errno = ENOTTY;
                                  return true;
                                }};
        errno = EDOM;
        raise(SIGCONT);
        if (errno != EDOM) _exit(3);
        raise(SIGTSTP);  // stopped until the parent continues it
        if (errno != EDOM) _exit(4);
      },
      [](pid_t pid) {
        int status = 0;
        waitpid(pid, &status, WUNTRACED);
        EXPECT_TRUE(WIFSTOPPED(status));
        kill(pid, SIGCONT);
      });
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

// With nothing on a terminal to put back, only SIGPIPE and SIGXFSZ change:
// every other signal keeps the disposition it had.
TEST(Signals, StandardStreamsScopeTakesOnlyPipeAndFileSize) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    constexpr int kKept[] = {SIGTERM, SIGHUP,  SIGINT,   SIGQUIT, SIGUSR1,
                             SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV};
    struct sigaction before[std::size(kKept)];
    for (std::size_t i = 0; i < std::size(kKept); ++i) sigaction(kKept[i], nullptr, &before[i]);
    {
      SignalHandlersGuard guard({}, SignalScope::kStandardStreams);
      for (std::size_t i = 0; i < std::size(kKept); ++i) {
        struct sigaction now {};
        sigaction(kKept[i], nullptr, &now);
        if (now.sa_handler != before[i].sa_handler) _exit(3);
      }
      for (int s : {SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        sigaction(s, nullptr, &now);
        if (now.sa_handler != SIG_IGN) _exit(4);
      }
    }
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Signals, ResizeRequestsRepaint) {
  const ChildResult r = RunChild([] {
    TakeRepaintRequest();
    raise(SIGWINCH);
    if (!TakeRepaintRequest()) _exit(3);
  });
  EXPECT_EQ(r.reported, "");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(Signals, ClosedOutputFailsTheWriteInsteadOfKilling) {
  const ChildResult r = RunChild([] {
    int fds[2];
    if (pipe(fds) != 0) _exit(4);
    close(fds[0]);
    if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(Signals, FileSizeLimitFailsTheWriteInsteadOfKilling) {
  const ChildResult r = RunChild([] {
    char path[] = "/tmp/veldanor-fsize-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) _exit(4);
    unlink(path);
    const rlimit one_byte{1, 1};
    setrlimit(RLIMIT_FSIZE, &one_byte);
    if (write(fd, "xy", 2) != 1 || write(fd, "z", 1) != -1 || errno != EFBIG) _exit(3);
  });
  EXPECT_EQ(r.reported, "");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

// A handler that was there before start-up keeps a signal that is not one
// of the three always taken; the program does not take it over.
TEST(Signals, ForeignHandlersOfOtherSignalsAreKept) {
  const ChildResult r = RunChild([] {
    struct sigaction mine {};
    mine.sa_handler = [](int) { Report('U'); };
    sigemptyset(&mine.sa_mask);
    sigaction(SIGUSR1, &mine, nullptr);
    {
      SignalHandlersGuard inner({[] { Report('Q'); }, nullptr});
      raise(SIGUSR1);
    }
  });
  EXPECT_EQ(r.reported, "U");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
}

// The break handler takes SIGINT over from the ending handler for its life:
// a SIGINT then cuts a wait short (it is not restarted) and is the break;
// once the break handler is gone, SIGINT ends the process again, the
// terminal put back first.
TEST(Signals, BreakHandlerCutsTheWaitShortThenHandsSigintBack) {
  const ChildResult r = RunChild([] {
    int fds[2];
    if (pipe(fds) != 0) _exit(4);
    {
      const BreakHandlerGuard break_handler;
      const pthread_t waiter = pthread_self();
      std::atomic<bool> woken{false};
      // Sent until the read has ended (one may come before it begins); a
      // byte ends a read that the signals did not cut short.
      std::thread sender([&] {
        for (int i = 0; i < 500 && !woken.load(); ++i) {
          pthread_kill(waiter, SIGINT);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!woken.load()) {
          [[maybe_unused]] const ssize_t n = write(fds[1], "x", 1);
        }
      });
      char byte = 0;
      const ssize_t n = read(fds[0], &byte, 1);
      const int read_errno = errno;
      woken.store(true);
      sender.join();
      if (n != -1 || read_errno != EINTR) _exit(3);
      if (!signal_state.break_pending.load()) _exit(5);
    }
    raise(SIGINT);
    _exit(6);
  });
  EXPECT_EQ(r.reported, "P");
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
}

TEST(Signals, GuardPutsPreviousDispositionsBack) {
  const pid_t pid = fork();
  if (pid == 0) {
    { SignalHandlersGuard guard({}); }
    for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGRTMAX, SIGILL, SIGTSTP}) {
      struct sigaction now {};
      sigaction(s, nullptr, &now);
      if (now.sa_handler != SIG_DFL) _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace veldanor::platform
