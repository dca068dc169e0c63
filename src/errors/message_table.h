// The message table: every fixed English text of the run-time frame and the
// console (errors, "Redo from start", the report pieces, the exit prompt,
// "*Break*", the start-up failures), kept as one byte table and looked up by
// message code. The number input, the error report and the termination read
// their texts here; writing them is theirs.
//
// The table is a constant: a code known when the program is built is looked
// up while it is compiled (FixedMessageText), and a code known only at run
// time is found in an index of the entries that is also made while compiling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "errors/run_time_error.h"

namespace veldanor {

// Codes of the entries that are not numbered errors (class 80h and 98h), and
// the fallback for an error number that has no entry.
inline constexpr MessageCode kUnprintableError = 0x10FF;
inline constexpr MessageCode kRedoFromStart = 0x8000;
inline constexpr MessageCode kExitPrompt = 0x8007;
inline constexpr MessageCode kInPiece = 0x8008;
inline constexpr MessageCode kModulePiece = 0x800B;
inline constexpr MessageCode kAtAddressPiece = 0x800C;
// Start-up failures: a code of 9800h or above means the console was never set up.
inline constexpr MessageCode kStartUpFailureClass = 0x9800;
inline constexpr MessageCode kRequiresNewerSystem = 0x9801;
inline constexpr MessageCode kInitializationError = 0x9802;
inline constexpr MessageCode kOutOfMemory = 0x9803;

namespace message_table {

// The table as laid out in memory: the tag "<<FMSG>>", then entries of
// number byte, class byte and zero-ended text, then the end entry FF FF.
// Hex escapes stand alone in their own literal so that no text character is
// read as a further hex digit.
// clang-format off
inline constexpr char kBytes[] =
    "<<FMSG>>"
    "\x05" "\x10" "Illegal function call" "\0"
    "\x06" "\x10" "Overflow" "\0"
    "\x0B" "\x10" "Division by zero" "\0"
    "\x0D" "\x10" "Type mismatch" "\0"
    "\x3E" "\x10" "Input past end of file" "\0"
    "\xFF" "\x10" "Unprintable error" "\0"
    "\x00" "\x80" "Redo from start" "\0"
    "\x07" "\x80" "Hit any key to return to system" "\0"
    "\x08" "\x80" " in " "\0"
    "\x0B" "\x80" "module " "\0"
    "\x0C" "\x80" " at address " "\0"
    "\x0D" "\x80" "*Break*" "\0"
    "\x01" "\x98" "Requires DOS 2.10 or later" "\0"
    "\x02" "\x98" "Error during run-time initialization" "\0"
    "\x03" "\x98" "Out of memory" "\0"
    "\xFF" "\xFF";
// clang-format on

// The literal's own closing zero is not part of the table.
inline constexpr std::size_t kSize = sizeof kBytes - 1;

struct Entry {
  MessageCode code;
  std::string_view text;
};

// Walks the table from the tag to the end entry, handing each entry to
// visit; stops early when visit returns true.
template <typename Visit>
constexpr void Walk(Visit visit) {
  std::size_t at = 8;  // behind the tag
  while (at + 2 <= kSize) {
    const auto number = static_cast<std::uint8_t>(kBytes[at]);
    const auto message_class = static_cast<std::uint8_t>(kBytes[at + 1]);
    if (number == 0xFF && message_class == 0xFF) return;
    at += 2;
    std::size_t end = at;
    while (end < kSize && kBytes[end] != 0) ++end;
    const Entry entry{static_cast<MessageCode>(message_class * 256 + number),
                      std::string_view(kBytes + at, end - at)};
    if (visit(entry)) return;
    at = end + 1;
  }
}

constexpr std::size_t CountEntries() {
  std::size_t count = 0;
  Walk([&](const Entry&) {
    ++count;
    return false;
  });
  return count;
}

// Every entry in table order, made while compiling.
inline constexpr auto kIndex = [] {
  std::array<Entry, CountEntries()> index{};
  std::size_t next = 0;
  Walk([&](const Entry& entry) {
    index[next++] = entry;
    return false;
  });
  return index;
}();

}  // namespace message_table

// The table's bytes, as laid out above.
inline std::span<const std::uint8_t> MessageTableBytes() {
  return {reinterpret_cast<const std::uint8_t*>(message_table::kBytes), message_table::kSize};
}

// The text of the first entry whose code is `code`, or nothing when the end
// entry comes first. The code is taken as it is (no class mapping).
constexpr std::optional<std::string_view> LookUpMessage(MessageCode code) {
  for (const message_table::Entry& entry : message_table::kIndex) {
    if (entry.code == code) return entry.text;
  }
  return std::nullopt;
}

// The text shown for `code`: a code of class 0 is looked up in class 10h,
// and a code with no entry gets the text of 10FFh, "Unprintable error".
constexpr std::string_view MessageText(MessageCode code) {
  const MessageCode full = (code >> 8) == 0 ? static_cast<MessageCode>(0x1000 | code) : code;
  if (const std::optional<std::string_view> text = LookUpMessage(full)) return *text;
  return *LookUpMessage(kUnprintableError);  // always there: see the checks below
}

// MessageText of a code known when the program is built, looked up while it
// is compiled: no search at run time.
consteval std::string_view FixedMessageText(MessageCode code) {
  return MessageText(code);
}

// Every code that the program names has its entry; the fallback above all.
static_assert(LookUpMessage(kUnprintableError).has_value());
static_assert(LookUpMessage(kRedoFromStart) && LookUpMessage(kExitPrompt) &&
              LookUpMessage(kInPiece) && LookUpMessage(kModulePiece) &&
              LookUpMessage(kAtAddressPiece) && LookUpMessage(kBreakMessage));
static_assert(LookUpMessage(kRequiresNewerSystem) && LookUpMessage(kInitializationError) &&
              LookUpMessage(kOutOfMemory));
static_assert(FixedMessageText(kOverflow) == "Overflow" &&
              FixedMessageText(kTypeMismatch) == "Type mismatch");

}  // namespace veldanor
