// The message table checked as data: its byte layout, every entry the program
// uses, and the lookup rules of MessageText.
#include "errors/message_table.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/message_cases.h"

namespace veldanor {
namespace {

struct Entry {
  MessageCode code;
  const char* text;
};

constexpr Entry kExpected[] = {
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x103E, "Input past end of file"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {kRequiresNewerSystem, "Requires DOS 2.10 or later"},
    {kInitializationError, "Error during run-time initialization"},
    {kOutOfMemory, "Out of memory"},
};

TEST(MessageTable, BytesAreTagEntriesAndEndMark) {
  const auto bytes = MessageTableBytes();
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "<<FMSG>>");
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xFF);
  // Walk the entries by hand: number, class, text, zero; they come in order.
  std::size_t at = 8;
  for (const Entry& entry : kExpected) {
    SCOPED_TRACE(entry.text);
    ASSERT_LT(at + 2, bytes.size());
    EXPECT_EQ(bytes[at], entry.code & 0xFF);
    EXPECT_EQ(bytes[at + 1], entry.code >> 8);
    const std::string text(entry.text);
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(at) + 2,
                          bytes.begin() + static_cast<long>(at + 2 + text.size())),
              text);
    EXPECT_EQ(bytes[at + 2 + text.size()], 0);
    at += 3 + text.size();
  }
  EXPECT_EQ(at + 2, bytes.size());
}

TEST(MessageTable, LookUpFindsEveryEntryAndNothingElse) {
  for (const Entry& entry : kExpected) {
    ASSERT_TRUE(LookUpMessage(entry.code).has_value()) << std::hex << entry.code;
    EXPECT_EQ(*LookUpMessage(entry.code), entry.text);
  }
  // No class mapping in the lookup itself, and the end mark is no entry.
  for (MessageCode code : {0x0006, 0x1007, 0x8001, 0x9800, 0xFFFF, 0x0000}) {
    EXPECT_FALSE(LookUpMessage(static_cast<MessageCode>(code)).has_value()) << std::hex << code;
  }
}

TEST(MessageTable, MessageTextMapsClassZeroAndFallsBack) {
  for (const auto& c : testkit::kMessageTextCases) {
    EXPECT_EQ(MessageText(c.code), c.text) << std::hex << c.code;
  }
}

}  // namespace
}  // namespace veldanor
