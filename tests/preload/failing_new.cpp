// Linked into the test builds of the Windows program and of the page, where
// no allocation library can be put in front of the C library's: the
// replaceable global operator new and operator delete, which count every
// allocation of the C++ code and make a chosen one fail as when memory has
// run out. The program's own entry, run
// and layers are linked as in the shipped build; only these functions are
// the test's.
//
// The settings, read at the first allocation: on Windows from the
// environment, in the page from a global variable that the test sets before
// it starts a run.
//
//   VELDANOR_TEST_FAIL_ALLOCATION=n      the nth allocation fails (only
//   veldanorTestFailAllocation = n       that one)
//   VELDANOR_TEST_ALLOCATIONS_FILE=path  (Windows) the number of
//                                        allocations made is written there
//                                        at the process's exit
//
// In the page the number made so far is kept in
// globalThis.veldanorTestAllocations.
//
// An allocation that fails does what operator new does when the system
// refuses memory: it calls the new-handler, if one is installed, and tries
// again once the handler returns; without one it throws std::bad_alloc.
#include <cstdio>
#include <cstdlib>
#include <new>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

long fail_at = -1;  // counted from 1; -1: none
long allocations = 0;
bool read_settings = false;

#ifdef __EMSCRIPTEN__
// clang-format off
EM_JS(int, PageSetting, (const char* name), {
  const value = globalThis[UTF8ToString(name)];
  return typeof value === "number" ? value : -1;
});
EM_JS(void, PublishAllocations, (int count), {
  globalThis.veldanorTestAllocations = count;
});
// clang-format on

long Setting(const char* page_name, const char*) {
  return PageSetting(page_name);
}
#else
long Setting(const char*, const char* environment_name) {
  const char* text = std::getenv(environment_name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : -1;
}

// The count, for a test that walks every allocation of a run.
struct AllocationsReport {
  ~AllocationsReport() {
    const char* path = std::getenv("VELDANOR_TEST_ALLOCATIONS_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", allocations);
      std::fclose(file);
    }
  }
} report_at_exit;
#endif

// Counts one attempt at an allocation; true when it is to fail.
bool Refused() {
  if (!read_settings) {
    read_settings = true;
    fail_at = Setting("veldanorTestFailAllocation", "VELDANOR_TEST_FAIL_ALLOCATION");
  }
  ++allocations;
#ifdef __EMSCRIPTEN__
  PublishAllocations(static_cast<int>(allocations));
#endif
  return allocations == fail_at;
}

void* Allocate(std::size_t size) {
  for (;;) {
    if (!Refused()) {
      if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

// The library's other forms (nothrow, sized delete) call these.
void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
