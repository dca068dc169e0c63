// Preloaded into the program by the end-to-end tests (LD_PRELOAD) to make
// memory run out at a chosen moment: it stands in front of the C library's
// allocation functions, which every allocation of the program goes through
// (operator new, the C library's own, the C++ runtime's).
//
//   VELDANOR_TEST_FAIL_ALLOCATION=n   the nth allocation of the process fails
//                                     (only that one)
//   VELDANOR_TEST_HEAP_LIMIT=bytes    every allocation fails that would take
//                                     the bytes in use beyond the limit
//   VELDANOR_TEST_ALLOCATIONS_FILE=path
//                                     at the exit of the process the number of
//                                     allocations made and the most bytes in
//                                     use at once are written there
//
// A failed allocation returns nullptr with errno ENOMEM, as the C library's
// does when the system refuses it.
// No header that declares the allocation functions is included: these
// definitions are the only declarations of them here.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

// The C library's own allocation functions, which the ones below call, and
// the two other functions of its that they use.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
// NOLINTEND(bugprone-reserved-identifier)
std::size_t malloc_usable_size(void* block);
char* getenv(const char* name);
}

namespace {

long fail_at = -1;     // the allocation that fails, counted from 1; -1: none
long heap_limit = -1;  // bytes; -1: no limit
long allocations = 0;  // made so far, failed ones included
long in_use = 0;       // bytes, as the C library counts the blocks
long most_in_use = 0;
bool read_settings = false;

// A number from the environment (digits, perhaps after a minus sign); -1
// when it is not set.
long Setting(const char* name) {
  const char* text = getenv(name);
  if (text == nullptr) return -1;
  const bool negative = *text == '-';
  if (negative) ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}

// Counts the allocation of `size` more bytes; true when it is to fail.
bool Refused(std::size_t size) {
  if (!read_settings) {
    read_settings = true;
    fail_at = Setting("VELDANOR_TEST_FAIL_ALLOCATION");
    heap_limit = Setting("VELDANOR_TEST_HEAP_LIMIT");
  }
  ++allocations;
  const bool refused =
      allocations == fail_at || (heap_limit >= 0 && in_use + static_cast<long>(size) > heap_limit);
  if (refused) errno = ENOMEM;
  return refused;
}

void* Taken(void* block) {
  if (block != nullptr) in_use += static_cast<long>(malloc_usable_size(block));
  if (in_use > most_in_use) most_in_use = in_use;
  return block;
}

void Given(void* block) {
  if (block != nullptr) in_use -= static_cast<long>(malloc_usable_size(block));
}

__attribute__((destructor)) void ReportAllocations() {
  const char* path = getenv("VELDANOR_TEST_ALLOCATIONS_FILE");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%ld %ld\n", allocations, most_in_use);
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<std::size_t>(length));
  }
  close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return Refused(size) ? nullptr : Taken(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
  return Refused(count * size) ? nullptr : Taken(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) {
  const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
  if (Refused(size > before ? size - before : 0)) return nullptr;
  Given(block);
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) Taken(block);  // the old block stays
  return Taken(moved);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Refused(size) ? nullptr : Taken(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* taken = memalign(alignment, size);
  if (taken == nullptr) return ENOMEM;
  *block = taken;
  return 0;
}

void free(void* block) {
  Given(block);
  __libc_free(block);
}

}  // extern "C"
