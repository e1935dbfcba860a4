#pragma once
// A won game of a board against the engine: what a test publishes as a real daily win.

#include <cstdlib>
#include <optional>

#include "progression/clock.h"
#include "progression/my_random.h"
#include "referee/referee.h"

namespace askew::test {

inline std::optional<Journal> wonGame(const std::string& mode, int32_t seed) {
    return findWonGame(mode, seed);
}

// A daily whose board the search wins (checked once; the search is the same on every build).
inline constexpr LocalDateTime kWinnableDay{2026, 1, 1, 12, 0, 0, 0};

// The day a test plays its daily on, and a won game of that day's board. Today's board as a
// player sees it somewhere on Earth right now, when the search finds a win there; otherwise
// (or with ASKEW_TEST_KNOWN_DAY set, to try that path) kWinnableDay, whose boards the service
// must then be told to take as open (`knownDay`), since its clock says otherwise.
struct DayToPlay {
    LocalDateTime date;
    Journal won;
    bool knownDay = false;
};

inline std::optional<DayToPlay> dayToPlay(LocalDateTime today) {
    const char* forced = std::getenv("ASKEW_TEST_KNOWN_DAY");
    if (forced == nullptr || *forced == '\0') {
        if (auto won = wonGame("daily", MyRandom(FixedClock(today)).getDailySeed(0)))
            return DayToPlay{today, *won, false};
    }
    auto won = wonGame("daily", MyRandom(FixedClock(kWinnableDay)).getDailySeed(0));
    if (!won) return std::nullopt;
    return DayToPlay{kWinnableDay, *won, true};
}

}  // namespace askew::test
