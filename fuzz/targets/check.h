#pragma once
// What a fuzz target asserts: a broken property aborts, so libFuzzer and the replay
// driver both report it with the input that broke it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

#include "platform/log.h"

// Log lines of refused inputs would drown the fuzzer's own output.
inline void fuzzQuietLog() {
    static const bool once = (askew::setLogSink([](askew::LogLevel, std::string_view) {}), true);
    (void)once;
}
