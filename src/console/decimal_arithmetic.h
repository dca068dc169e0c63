// Which of the two 64-bit-significand scales of extended_arithmetic.h the
// decimal conversion of typed numbers uses: the software one where NO87 asks
// for it; the hardware one (itself the software one where the platform has
// no extended format) otherwise.
#pragma once

namespace veldanor {

enum class DecimalArithmetic : bool { kHardware, kSoftware };

}  // namespace veldanor
