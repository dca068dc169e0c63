// The driver programs' cursor position query, on pipes: the report among
// typed keys, no report, and a report split over two reads.
#include "harness/cursor_query.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace veldanor::testkit {
namespace {

TEST(CursorQuery, CursorPositionReplyAmongTypedKeys) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const std::string typed = "ab\x1b[A\x1b[12;34Rcd";
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string ahead;
  const auto position = QueryCursorPosition(in[0], out[1], 200, &ahead);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->row, 12);
  EXPECT_EQ(position->column, 34);
  // What came before the reply is kept for the keyboard; what comes after
  // it is not taken at all.
  EXPECT_EQ(ahead, "ab\x1b[A");
  char after[8] = {};
  EXPECT_EQ(::read(in[0], after, sizeof after), 2);
  EXPECT_STREQ(after, "cd");
  char request[8] = {};
  EXPECT_EQ(::read(out[0], request, sizeof request), 4);
  EXPECT_STREQ(request, "\x1b[6n");
  // No reply: nothing after the timeout.
  ahead.clear();
  EXPECT_FALSE(QueryCursorPosition(in[0], out[1], 20, &ahead).has_value());
  EXPECT_EQ(::read(out[0], request, 4), 4);  // its request
  // A reply split over two reads: the second part is written only once the
  // query is out and has taken the first part from the pipe.
  std::thread late([&] {
    char asked[4] = {};
    ASSERT_EQ(::read(out[0], asked, sizeof asked), 4);
    ASSERT_EQ(::write(in[1], "\x1b[3", 3), 3);
    for (int waiting = 1; waiting > 0;) {
      ASSERT_EQ(::ioctl(in[0], FIONREAD, &waiting), 0);
      if (waiting > 0) std::this_thread::yield();
    }
    ASSERT_EQ(::write(in[1], ";9R", 3), 3);
  });
  const auto split = QueryCursorPosition(in[0], out[1], 500);
  late.join();
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->row, 3);
  EXPECT_EQ(split->column, 9);
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

}  // namespace
}  // namespace veldanor::testkit
