// Line input of one number: the prompt, the line typed with the line editor,
// the field parsed and rounded to Single, and "Redo from start" until a
// usable line is accepted. The conversion dialogue calls InputNumber.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/single.h"

namespace veldanor {

enum InputFlags : std::uint8_t {
  NoQuestionMark = 1,  // the prompt alone, without "? "
  StayOnLine = 2,      // no carriage return after Enter
};

// Returns only with a usable number; a rejected line is asked again, any
// number of times. Does not return on the break key or at the end of
// redirected input (through the line editor).
Single InputNumber(Console& console, std::string_view prompt, std::uint8_t flags);

}  // namespace veldanor
