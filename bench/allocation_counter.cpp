// malloc, calloc, realloc and the aligned allocators, counted and forwarded to
// the C library's own entries. free needs no stand-in: the memory is glibc's.
// operator new, in the host and in the module's own static C++ runtime, ends in
// malloc and is counted here too.
#include "allocation_counter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
// Initial-exec TLS needs no allocation of its own, so counting cannot recurse.
thread_local std::uint64_t count __attribute__((tls_model("initial-exec"))) = 0;
} // namespace

std::uint64_t allocationCount() {
    return count;
}

extern "C" {

void* malloc(std::size_t size) {
    ++count;
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    ++count;
    return __libc_calloc(n, size);
}

void* realloc(void* block, std::size_t size) {
    ++count;
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    ++count;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++count;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    ++count;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

} // extern "C"
