// The text shown for a message code, case by case: a code of class 0 is
// looked up in class 10h, and a code with no entry gets "Unprintable error".
// MessageText gives these texts, and PrintMessage writes them.
#pragma once

#include "errors/message_table.h"

namespace veldanor::testkit {

struct MessageTextCase {
  MessageCode code;
  const char* text;
};

inline constexpr MessageTextCase kMessageTextCases[] = {
    {6, "Overflow"},
    {62, "Input past end of file"},
    {0x1006, "Overflow"},
    {0x800D, "*Break*"},
    {kOutOfMemory, "Out of memory"},
    {7, "Unprintable error"},
    {0x10FE, "Unprintable error"},
    {0x8001, "Unprintable error"},
    {0x9800, "Unprintable error"},
    {0, "Unprintable error"},
};

}  // namespace veldanor::testkit
