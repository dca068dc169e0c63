#include "harness/vterm_harness.h"
