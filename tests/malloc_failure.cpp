/*
 * A countdown in the malloc wrapper makes one chosen call fail: with 2, the first succeeds and the
 * second returns null.
 */
#include "malloc_failure.h"

#include <cstddef>

extern "C" void* __real_malloc(std::size_t size);

namespace {
int countdown = 0; // 0: never fail
} // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
    if (countdown > 0 && --countdown == 0) {
        return nullptr;
    }
    return __real_malloc(size);
}

void failMallocCall(int n) {
    countdown = n;
}
void stopFailingMalloc() {
    countdown = 0;
}
