#pragma once
// A won game of a board against the engine: what a test publishes as a real daily win.

#include <optional>

#include "referee/referee.h"

namespace askew::test {

inline std::optional<Journal> wonGame(const std::string& mode, int32_t seed) {
    return findWonGame(mode, seed);
}

}  // namespace askew::test
