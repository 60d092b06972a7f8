// Counts every heap allocation the process makes, from any library, module
// included: the benchmark binary defines malloc and its kin, which the dynamic
// linker binds ahead of the C library's.
#pragma once

#include <cstdint>

// Allocations made so far on this thread.
std::uint64_t allocationCount();
