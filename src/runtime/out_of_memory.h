// Memory that runs out, wherever it runs out, ends the run with the
// start-up failure "Out of memory" and status 1, never with an abort.
//
// The process entry holds a reserve of memory from its first moment. The
// first allocation that fails gives it back and throws std::bad_alloc, so
// that the exception, the unwinding and the orderly end after it (the
// terminal put back by the start-up layers, the report) have memory to run
// on; start-up's layers catch it and end the run. Should memory run out
// again after that, or an exception find no memory for itself, or a
// std::bad_alloc meet a place that cannot let it through (a destructor, a
// noexcept function), the run ends at once instead, as a fatal signal ends
// it: the terminal put back by the signal handlers' own put-back, standard
// output written out, the report, status 1.
#pragma once

#include <string_view>

#include "console/ports.h"

namespace veldanor {

// What the end at once needs, all of it working without taking memory.
struct OutOfMemoryEnd {
  void (*put_back_terminal)() = nullptr;                // the signal handlers' put-back
  OutputStream* output = nullptr;                       // written out first
  void (*write_now)(std::string_view bytes) = nullptr;  // bytes straight to standard output
};

// Takes the reserve and installs the new-handler and the terminate handler
// for the life of the object; the destructor puts the previous handlers
// back and frees what is left of the reserve. One at a time.
class MemoryReserveGuard {
 public:
  explicit MemoryReserveGuard(const OutOfMemoryEnd& end);
  ~MemoryReserveGuard();
  MemoryReserveGuard(const MemoryReserveGuard&) = delete;
  MemoryReserveGuard& operator=(const MemoryReserveGuard&) = delete;
  // False when not even the reserve could be had: the run cannot start.
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// The end at once: the terminal put back, standard output written out,
// CR LF "Out of memory" CR LF, status 1. Takes no memory.
[[noreturn]] void EndOutOfMemoryAtOnce();

}  // namespace veldanor
