#pragma once
// The process's heap policy, where the C library offers one (glibc); a no-op elsewhere.

namespace tulvo {

/// One heap for every thread. Per-thread heaps keep what short-lived worker threads (a walk's
/// folder readers, a load's parsers) freed as resident memory for good; this program's threads
/// are few and mostly idle, so sharing one costs nothing noticeable. Blocks of 256 KiB or more
/// are mapped on their own (realloc then moves their pages without copying them). Call once,
/// first thing.
void useOneHeap();
/// Hands freed heap pages back to the system after a large build frees its temporaries.
void releaseFreedMemory();

}  // namespace tulvo
