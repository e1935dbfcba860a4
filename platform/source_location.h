#pragma once
// Where a call came from, for log lines: std::source_location where the standard library
// has it; the browser build's library (libc++ 14) has only the compiler builtins, and
// libstdc++'s header declares nothing to clang 14 (no __builtin_source_location).

#if __has_include(<source_location>)
#include <source_location>
#endif

#if defined(__cpp_lib_source_location)
namespace askew {
using SourceLocation = std::source_location;
}  // namespace askew
#else
namespace askew {
struct SourceLocation {
    static constexpr SourceLocation current(const char* function = __builtin_FUNCTION()) noexcept {
        SourceLocation where;
        where.function_ = function;
        return where;
    }
    constexpr const char* function_name() const noexcept { return function_; }
    const char* function_ = "";
};
}  // namespace askew
#endif
