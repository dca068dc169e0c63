// Fills in what the C++ library of older Emscripten releases lacks, so that
// the same sources build for the page. Included ahead of every file of the
// browser build (web/CMakeLists.txt); adds nothing where the library has it.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
