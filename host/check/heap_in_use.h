// Bytes the process's heap holds in use now, where the allocator in charge
// counts them: the sanitizer's runtime under the address sanitizer, else
// glibc's (valgrind answers glibc's call with its own count). Nothing
// elsewhere. glibc counts the chunks its per-thread cache keeps as in use, so
// memory freed and taken again stays level, and a leak still grows it.
#pragma once

#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

inline std::optional<std::size_t> heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return std::nullopt;
#endif
}
