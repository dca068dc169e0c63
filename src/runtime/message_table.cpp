// The message table bytes and the lookup that walks them from the start.
#include "runtime/message_table.h"

namespace veldanor {
namespace {

// Each entry: number, class, text, zero. Hex escapes stand alone in their own
// literal so that no text character is read as a further hex digit.
constexpr char kTable[] =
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

// The literal's own closing zero is not part of the table.
constexpr std::size_t kTableSize = sizeof kTable - 1;

constexpr std::uint8_t ByteAt(std::size_t at) {
  return static_cast<std::uint8_t>(kTable[at]);
}

constexpr std::optional<std::string_view> Find(MessageCode code) {
  std::size_t at = 8;  // behind the tag
  while (at + 2 <= kTableSize) {
    const std::uint8_t number = ByteAt(at);
    const std::uint8_t message_class = ByteAt(at + 1);
    if (number == 0xFF && message_class == 0xFF) break;
    at += 2;
    std::size_t end = at;
    while (end < kTableSize && kTable[end] != 0) ++end;
    if (static_cast<MessageCode>(message_class * 256 + number) == code) {
      return std::string_view(kTable + at, end - at);
    }
    at = end + 1;
  }
  return std::nullopt;
}

// Every code that the program names has its entry; the fallback above all.
static_assert(Find(kUnprintableError).has_value());
static_assert(Find(kRedoFromStart) && Find(kExitPrompt) && Find(kInPiece) &&
              Find(kModulePiece) && Find(kAtAddressPiece) && Find(kBreakMessage));
static_assert(Find(kRequiresNewerSystem) && Find(kInitializationError) && Find(kOutOfMemory));

}  // namespace

std::span<const std::uint8_t> MessageTableBytes() {
  return {reinterpret_cast<const std::uint8_t*>(kTable), kTableSize};
}

std::optional<std::string_view> LookUpMessage(MessageCode code) {
  return Find(code);
}

std::string_view MessageText(MessageCode code) {
  const MessageCode full = (code >> 8) == 0 ? static_cast<MessageCode>(0x1000 | code) : code;
  if (const std::optional<std::string_view> text = Find(full)) return *text;
  return *Find(kUnprintableError);  // always there: see the checks above
}

}  // namespace veldanor
