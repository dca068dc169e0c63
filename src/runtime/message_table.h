// The message table: every fixed English text of the run-time frame and the
// console (errors, "Redo from start", the report pieces, the exit prompt,
// "*Break*", the start-up failures), kept as one byte table and looked up by
// message code. The number input, the error report and the termination read
// their texts here; writing them is theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/run_time_error.h"

namespace veldanor {

// Codes of the entries that are not numbered errors (class 80h and 98h), and
// the fallback for an error number that has no entry.
inline constexpr MessageCode kUnprintableError = 0x10FF;
inline constexpr MessageCode kRedoFromStart = 0x8000;
inline constexpr MessageCode kExitPrompt = 0x8007;
inline constexpr MessageCode kInPiece = 0x8008;
inline constexpr MessageCode kModulePiece = 0x800B;
inline constexpr MessageCode kAtAddressPiece = 0x800C;
inline constexpr MessageCode kBreakMessage = 0x800D;
// Start-up failures: a code of 9800h or above means the console was never set up.
inline constexpr MessageCode kStartUpFailureClass = 0x9800;
inline constexpr MessageCode kRequiresNewerSystem = 0x9801;
inline constexpr MessageCode kInitializationError = 0x9802;
inline constexpr MessageCode kOutOfMemory = 0x9803;

// The table as laid out in memory: the tag "<<FMSG>>", then entries of
// number byte, class byte and zero-ended text, then the end entry FF FF.
std::span<const std::uint8_t> MessageTableBytes();

// The text of the first entry whose code is `code`, or nothing when the end
// entry comes first. The code is taken as it is (no class mapping).
std::optional<std::string_view> LookUpMessage(MessageCode code);

// The text shown for `code`: a code of class 0 is looked up in class 10h,
// and a code with no entry gets the text of 10FFh, "Unprintable error".
std::string_view MessageText(MessageCode code);

}  // namespace veldanor
