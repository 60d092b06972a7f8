// Bytes the process's heap holds in use now, where the allocator in charge
// counts them: the sanitizer's runtime under the address sanitizer, else
// glibc's mallinfo2 (valgrind answers it with its own count). Nothing
// elsewhere, nor under a glibc older than 2.33, which has no mallinfo2: it is
// looked up when the host runs rather than linked, so that the host still
// starts there. glibc counts the chunks its per-thread cache keeps as in use,
// so memory freed and taken again stays level, and a leak still grows it.
#pragma once

#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <dlfcn.h>
#include <malloc.h>
#endif

inline std::optional<std::size_t> heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    using Mallinfo2 = struct mallinfo2 (*)();
    static const auto query = reinterpret_cast<Mallinfo2>(dlsym(RTLD_DEFAULT, "mallinfo2"));
    if (query == nullptr) {
        return std::nullopt;
    }
    return query().uordblks;
#else
    return std::nullopt;
#endif
}
