// The runtime's allocator: memory handed across the scriptable boundary
// (arrays and strings returned to script) comes from here and is given back
// with nsMemory::Free by whoever received it.
//
// Any thread may call these. A failed allocation returns null and changes
// nothing; callers turn that into NS_ERROR_OUT_OF_MEMORY.
#ifndef PLATFORM_NSMEMORY_H_
#define PLATFORM_NSMEMORY_H_

#include <cstddef>
#include <cstdint>

#include "platform/nsString.h"
#include "platform/nscore.h"

class nsMemory {
 public:
  // A block of |size| bytes (at least one byte is reserved for a size of 0),
  // or null when out of memory.
  static void* Alloc(size_t size);
  // Resizes |ptr| (null: as Alloc). Null when out of memory, and |ptr| then
  // stays valid and unchanged.
  static void* Realloc(void* ptr, size_t size);
  // Gives back a block from Alloc, Realloc or Clone; null is ignored.
  static void Free(void* ptr);
  // A new block holding a copy of |size| bytes at |ptr|, or null when out of
  // memory.
  static void* Clone(const void* ptr, size_t size);

  // Gives the heap's free memory back to the system where the allocator
  // can, after work that freed much at once: the allocator otherwise keeps
  // it for the thread that freed it, which may never need it again.
  // |immediate| is the runtime's (now or at its next quiet moment); here it
  // is always now. Any thread.
  static void HeapMinimize(bool immediate);

  // Test hook: the |n|-th allocation from now (1 = the next one) fails, and
  // every later one succeeds again. 0 turns the hook off. Counts Alloc,
  // Realloc and Clone from every thread.
  static void FailNthAllocationForTesting(uint32_t n);
};

// A copy of |text| with a terminating zero, allocated with nsMemory; null
// when out of memory. The caller frees it with nsMemory::Free.
PRUnichar* ToNewUnicode(const nsAString& text);
char* ToNewCString(const nsACString& text);

#endif  // PLATFORM_NSMEMORY_H_
