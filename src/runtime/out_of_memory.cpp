// The reserve, the new-handler that gives it back, and the end at once.
#include "runtime/out_of_memory.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "errors/message_table.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

// Enough for everything the orderly end takes after the first failure (the
// exception itself, the put-back bytes, the report, the answers still read
// from the terminal), many times over. Well below the size from which the
// C library maps a block of its own (128 KB), so that the reserve comes from
// the heap and goes back to it, not to the system: under an address-space
// limit the heap could not grow again.
constexpr std::size_t kReserveBytes = std::size_t{16} * 1024;

void* reserve = nullptr;
// A small block taken after the reserve, so that the reserve, once given
// back, does not join the free top of the heap (which the C library may give
// back to the system) but waits for the next allocations.
void* fence = nullptr;
bool ran_out = false;
OutOfMemoryEnd end_at_once;
std::new_handler previous_new_handler = nullptr;
std::terminate_handler previous_terminate_handler = nullptr;

// operator new found no memory. The first time the reserve goes back and the
// allocation fails with std::bad_alloc, for a start-up layer to catch; the
// operator does not try again, since the reserve is for the end, not for
// the allocation that failed. After that the run ends at once.
void OnAllocationFailed() {
  ran_out = true;
  if (reserve == nullptr) EndOutOfMemoryAtOnce();
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

bool IsOutOfMemory(const std::exception_ptr& exception) {
  if (!exception) return false;
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// std::terminate: a std::bad_alloc that could not be let through, or an
// exception that found no memory for itself (then there is no exception in
// flight, and none can be had now either); anything else is a fault, and
// ends as before (the abort's signal handler puts the terminal back).
[[noreturn]] void OnTerminate() {
  const std::exception_ptr exception = std::current_exception();
  bool out_of_memory = IsOutOfMemory(exception);
  if (!exception) {
    void* probe = std::malloc(256);
    out_of_memory = ran_out || probe == nullptr;
    std::free(probe);
  }
  if (out_of_memory) EndOutOfMemoryAtOnce();
  if (previous_terminate_handler != nullptr) previous_terminate_handler();
  std::abort();
}

}  // namespace

MemoryReserveGuard::MemoryReserveGuard(const OutOfMemoryEnd& end) {
  end_at_once = end;
  ran_out = false;
  reserve = std::malloc(kReserveBytes);
  fence = std::malloc(1);
  held_ = reserve != nullptr && fence != nullptr;
  previous_new_handler = std::set_new_handler(OnAllocationFailed);
  previous_terminate_handler = std::set_terminate(OnTerminate);
}

MemoryReserveGuard::~MemoryReserveGuard() {
  std::set_terminate(previous_terminate_handler);
  std::set_new_handler(previous_new_handler);
  std::free(reserve);
  std::free(fence);
  reserve = nullptr;
  fence = nullptr;
  end_at_once = {};
}

void EndOutOfMemoryAtOnce() {
  if (end_at_once.output != nullptr) end_at_once.output->Flush();
  if (end_at_once.put_back_terminal != nullptr) end_at_once.put_back_terminal();
  if (end_at_once.write_now != nullptr) {
    end_at_once.write_now("\r\n");
    end_at_once.write_now(MessageText(kOutOfMemory));
    end_at_once.write_now("\r\n");
  }
  std::_Exit(kExitFailed);
}

}  // namespace veldanor
