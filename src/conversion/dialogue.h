// The conversion dialogue: the whole task of the program, one fixed, straight
// sequence of console operations and arithmetic steps. The run calls it
// once; it returns at the orderly end, and a run-time error or the break
// leaves it as a RunTimeError.
#pragma once

#include "errors/run_time_error.h"

namespace veldanor {

struct Console;

// The error location of each step that can fail (the number is the step's),
// shown in the report when that step raises a run-time error.
ErrorLocation DialogueStepLocation(int step);

void ConversionDialogue(Console& console);

}  // namespace veldanor
