/*
 * Wraps the C heap, with one atomic countdown shared by the process that can make a chosen
 * allocation fail. Alloc and Realloc consult it before touching the heap; Clone and the two string
 * copiers go through Alloc, so each call of theirs counts once.
 */
#include "platform/nsMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Allocations left before the one that fails; 0 when the hook is off.
std::atomic<uint32_t> g_fail_countdown{0};

// True when the hook makes this allocation fail.
bool HookFails() {
  uint32_t left = g_fail_countdown.load(std::memory_order_relaxed);
  // From 2, the first call leaves 1 and passes, the second leaves 0 and fails. A lost exchange
  // reloads |left| and tries again.
  while (left != 0) {
    if (g_fail_countdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

}  // namespace

void* nsMemory::Alloc(size_t size) {
  if (HookFails()) return nullptr;
  // malloc(0) may return null, which callers would read as out of memory.
  return std::malloc(size == 0 ? 1 : size);
}

void* nsMemory::Realloc(void* ptr, size_t size) {
  if (HookFails()) return nullptr;
  return std::realloc(ptr, size == 0 ? 1 : size);
}

void nsMemory::Free(void* ptr) { std::free(ptr); }

void* nsMemory::Clone(const void* ptr, size_t size) {
  void* copy = Alloc(size);
  if (copy && size > 0) std::memcpy(copy, ptr, size);
  return copy;
}

void nsMemory::HeapMinimize(bool) {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void nsMemory::FailNthAllocationForTesting(uint32_t n) { g_fail_countdown.store(n); }

PRUnichar* ToNewUnicode(const nsAString& text) {
  return static_cast<PRUnichar*>(
      nsMemory::Clone(text.c_str(), (text.size() + 1) * sizeof(PRUnichar)));
}

char* ToNewCString(const nsACString& text) {
  return static_cast<char*>(nsMemory::Clone(text.c_str(), text.size() + 1));
}
