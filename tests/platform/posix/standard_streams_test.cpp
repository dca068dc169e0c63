// Standard output's buffering and failure handling, and the streams' end:
// the last line ended on a terminal of the stream form, the failures
// reported on standard error.
#include "platform/posix/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "harness/pty_peer.h"
#include "harness/redirected_run.h"

namespace veldanor::platform {
namespace {

using veldanor::testkit::ReadAll;

// What arrives on fd until `size` bytes have come (or nothing comes for
// seconds): a pseudo-terminal hands written bytes to its master a moment
// later.
std::string ReadBytes(int fd, std::size_t size) {
  std::string got;
  pollfd ready{fd, POLLIN, 0};
  while (got.size() < size && ::poll(&ready, 1, 5000) > 0) got += ReadAll(fd);
  return got;
}

// SIGPIPE ignored for the life of the object, as start-up ignores it: a
// write to a pipe with no reader fails with EPIPE instead.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~SigpipeIgnored() { ::sigaction(SIGPIPE, &saved_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

// Standard error on a pipe for the life of the object; Text() is what has
// been written to it so far.
class StandardErrorCaptured {
 public:
  StandardErrorCaptured() {
    if (::pipe2(pipe_, O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2";
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(pipe_[1], STDERR_FILENO) != STDERR_FILENO) ADD_FAILURE() << "dup2";
  }
  ~StandardErrorCaptured() {
    ::dup2(saved_, STDERR_FILENO);
    for (int fd : {saved_, pipe_[0], pipe_[1]}) ::close(fd);
  }
  StandardErrorCaptured(const StandardErrorCaptured&) = delete;
  StandardErrorCaptured& operator=(const StandardErrorCaptured&) = delete;
  std::string Text() const { return ReadAll(pipe_[0]); }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};

TEST(PosixOutputStream, BuffersUntilFlushAndWritesEverything) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  {
    PosixOutputStream out(fds[1]);
    out.Write("abc");
    EXPECT_EQ(ReadAll(fds[0]), "");
    out.Flush();
    EXPECT_EQ(ReadAll(fds[0]), "abc");
    // More than a pipe holds: Flush waits for room and writes all of it.
    const std::string big(200000, 'x');
    std::string got;
    std::thread reader([&] {
      while (got.size() < big.size()) {
        got += ReadAll(fds[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    out.Write(big);
    out.Flush();
    reader.join();
    EXPECT_EQ(got, big);
    out.Write("end");
  }  // the destructor flushes
  EXPECT_EQ(ReadAll(fds[0]), "end");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PosixOutputStream, ReaderGoneDropsOutputQuietly) {
  const SigpipeIgnored sigpipe_ignored;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  PosixOutputStream out(fds[1]);
  out.Write("lost");
  out.Flush();
  EXPECT_TRUE(out.failed());
  out.Write("more");
  out.Flush();
  ::close(fds[1]);
}

// The end of a run whose standard output is a terminal of the stream form
// (stdout_redirected though a terminal): a last line left open is ended
// there. A pipe or file gets the bytes as they are.
TEST(StandardStreamsGuard, EndsTheLastLineOnATerminalOnly) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = veldanor::testkit::OpenPtyPeer(master);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // the bytes as written, not as output processing makes them
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  struct Case {
    int fd;
    int read_from;
    bool stdout_redirected;
    const char* written;
    const char* received;
  };
  const Case kCases[] = {
      {slave, master, true, "Longitudine?", "Longitudine?\r\n"},
      {slave, master, true, "fine\r\n", "fine\r\n"},  // already on a line of its own
      {slave, master, false, "schermo", "schermo"},   // the screen's terminal: left as it is
      {fds[1], fds[0], true, "Longitudine?", "Longitudine?"},
  };
  for (const Case& c : kCases) {
    PosixOutputStream output(c.fd);
    {
      const StandardStreamsGuard guard(output, c.stdout_redirected);
      output.Write(c.written);
    }
    EXPECT_EQ(ReadBytes(c.read_from, std::strlen(c.received)), c.received)
        << c.written << " " << c.stdout_redirected;
  }
  for (int fd : {fds[0], fds[1], slave, master}) ::close(fd);
}

// The failures of the run, reported once everything else is put back: the
// failed read first, then the failed write, one line each on standard error.
TEST(StandardStreamsGuard, ReportsAFailedReadThenAFailedWrite) {
  const SigpipeIgnored sigpipe_ignored;
  const StandardErrorCaptured err;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // the reader is gone: the write fails with EPIPE
  std::string reported;
  {
    PosixOutputStream output(out[1]);
    {
      StandardStreamsGuard guard(output, false);
      *guard.read_error() = EIO;
      output.Write("perso");
    }
    reported = err.Text();
  }
  ::close(out[1]);
  EXPECT_EQ(reported, std::string("veldanor: read error: ") + std::strerror(EIO) +
                          "\nveldanor: write error: " + std::strerror(EPIPE) + "\n");
}

// With nothing failed the end reports nothing.
TEST(StandardStreamsGuard, ReportsNothingWhenNothingFailed) {
  std::string reported;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
  {
    const StandardErrorCaptured err;
    {
      PosixOutputStream output(out[1]);
      const StandardStreamsGuard guard(output, false);
      output.Write("tutto bene");
    }
    reported = err.Text();
  }
  EXPECT_EQ(reported, "");
  EXPECT_EQ(ReadAll(out[0]), "tutto bene");
  for (int fd : {out[0], out[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::platform
