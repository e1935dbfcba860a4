#pragma once
// Invariants of the code itself, checked in the sanitizer builds (ASKEW_CHECKED) and free in
// the others: a broken one stops the program at once, saying what broke and where, instead of
// a wrong move or a corrupted scene showing up much later. Never for input from outside, which
// gets an error and leaves the state as it was.

#if defined(ASKEW_CHECKED)
#include <cstdio>
#include <cstdlib>

namespace askew {
[[noreturn]] inline void invariantBroken(const char* condition, const char* what,
                                         const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
    std::abort();
}
}  // namespace askew

#define ASKEW_ASSERT(condition, what) \
    ((condition) ? void(0) : ::askew::invariantBroken(#condition, what, __FILE__, __LINE__))
#else
// Type-checked, never evaluated.
#define ASKEW_ASSERT(condition, what) ((void)sizeof(!(condition)))
#endif
