#pragma once
// Counts every heap allocation of the test program. Include it in exactly one source file
// of a test executable: it replaces the global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

namespace askew::testing {
inline std::atomic<long> allocations{0};
}  // namespace askew::testing

void* operator new(std::size_t size) {
    ++askew::testing::allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
