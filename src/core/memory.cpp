#include "core/memory.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tulvo {

void useOneHeap() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
  // A fixed threshold: blocks of 256 KiB or more are always mapped on their own, so realloc
  // grows them by remapping pages rather than copying (the file index's tables), and freeing
  // one returns it at once. Left to itself glibc raises the threshold whenever such a block is
  // freed, and later large blocks then come from the heap.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 18);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace tulvo
