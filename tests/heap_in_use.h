// Bytes the process's heap holds in use now, as the allocator in charge counts
// them: the sanitizer's runtime under the address sanitizer, valgrind's count
// under valgrind, else glibc's. glibc's count includes the chunks its
// per-thread cache keeps, so it is exact only with that cache off
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0).
#pragma once

#include <malloc.h>
#include <valgrind/memcheck.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    if (RUNNING_ON_VALGRIND) {
        VALGRIND_DO_QUICK_LEAK_CHECK;
        unsigned long leaked = 0, dubious = 0, reachable = 0, suppressed = 0;
        VALGRIND_COUNT_LEAKS(leaked, dubious, reachable, suppressed);
        return leaked + dubious + reachable + suppressed;
    }
    return mallinfo2().uordblks;
#endif
}
