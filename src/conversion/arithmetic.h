// The time-to-arc arithmetic on binary32 values: scaling by 15, carrying
// whole sixties upward, and cutting the arc seconds to two decimals for
// display. The conversion dialogue runs the three steps once each.
#pragma once

#include "console/single.h"

namespace veldanor {

struct ConversionVariables {
  Single hours = 0;
  Single time_minutes = 0;
  Single time_seconds = 0;
  Single degrees = 0;
  Single arc_minutes = 0;
  Single arc_seconds = 0;
  Single finish_value = 0;
};

// degrees, arc_minutes, arc_seconds <- hours, time_minutes, time_seconds
// × 15, each rounded to binary32, in that order. A product beyond the
// binary32 range raises "Overflow"; it and the later products are not stored.
void ScaleToArc(ConversionVariables& variables);

// While arc_seconds >= 60: arc_seconds += -60, arc_minutes += 1 (each rounded
// to binary32); then the same from arc_minutes into degrees. The result is
// that of the step-by-step loops, reached without running every step. Where
// a loop would never end (a step no longer changes the value, above 2^30),
// the value stays and the larger unit takes the value that repeated +1
// reaches and keeps.
void CarrySixties(ConversionVariables& variables);

// The arc seconds cut (toward minus infinity) to two decimals:
// floor(arc_seconds × 100, unrounded) / 100, rounded once to binary32.
Single TruncateSeconds(Single arc_seconds);

}  // namespace veldanor
