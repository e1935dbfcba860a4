#pragma once
// Random armies: every starting position is drawn from a seed and a target rank, repeating
// the draw until the material spread lands just above the target.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "progression/clock.h"
#include "progression/random.h"
#include "rules/board.h"

namespace askew {

class SaveData;

// The rank scale: a material difference (black minus white points) as a rank, 50 = even.
inline constexpr int32_t RANK_ADJUST = 30;
inline constexpr float RANK_MULT = 1.66f;
// RANK_MULT * float(input + RANK_ADJUST) in single precision, widened and rounded half to
// even: INT_TO_RANK(-5) is 42, because the float product is exactly 41.5.
int32_t INT_TO_RANK(int32_t input);
// The same without the offset: a step of material as a step of rank.
int32_t INT_TO_RANKADJUST(int32_t input);

// Pawn 1, rook 5, knight 3, bishop 3, queen 9, anything else 0; the sign is ignored.
int32_t getPointValueForPiece(int8_t piece);

// The 64-square template, a8 first: kings, empty squares and slot markers (±9 back rank,
// ±7 outer pawn row, ±8 centre pawn row; negative for black).
extern const std::array<int8_t, 64> kArmyTemplate;

// Targets used for generation are kept within these bounds, whatever rank is stored or
// asked for, so that no call runs long; the board then records the bound as its target.
// Measured over 200 seeds each: at 135 a call averages about 13,000 attempts (10 ms on a
// desktop) and at worst 28,000; at 140 the worst case is already five times that, and by
// 155 calls take seconds (the largest reachable spread is 186). Below 0 the black pawn rule
// holds most calls to 10,000 attempts; at -40 the worst seen was 35,000, at -45 110,000.
inline constexpr int32_t kMinGenerationTarget = -40;
inline constexpr int32_t kMaxGenerationTarget = 135;

// Called when a board generation starts, so the tutorial can mark the mode.
class TutorialIndicatorHook {
  public:
    virtual ~TutorialIndicatorHook() = default;
    virtual void setupTutorialIndicator() = 0;
};

// What the generator needs from the game around it.
struct ArmyContext {
    std::string mode;                           // "ranked", "daily", "weekly", "freeplay", "versus"
    SaveData* save = nullptr;                   // ranked reads and writes "playerRank"; none: 15
    const Clock* clock = nullptr;               // for fresh seeds; none: the system clock
    int32_t difficulty = 0;                     // the difficulty slider (freeplay, versus)
    TutorialIndicatorHook* tutorial = nullptr;  // none: no tutorial
    // A generator of the caller's own, for a draw off the main loop (the server checks games
    // on several threads); none: the shared one. Either way the board is the same.
    RandomStream* stream = nullptr;
    bool logged = true;  // the attempts line; a server checking thousands of games skips it
};

struct ArmyStats {
    int32_t attempts = 0;
    int32_t seed = -1;                           // the seed drawn from
    int32_t requestedTarget = 0;                 // the target the mode asked for, before the bounds
    int32_t target = 0;                          // the target used
    std::optional<int32_t> currentlyLoadedSeed;  // set by "daily": the board controller's field
};

// seed -1: a fresh seed of the mode; targetRank -1: the stored rank (ranked only; the other
// modes take their target from the slider or the seed); backSegments: days (daily) or weeks
// (weekly) back. Reseeds and draws from the shared generator.
cgBoard getRandomBoard(const ArmyContext& ctx, int32_t seed, int32_t targetRank,
                       int32_t backSegments, ArmyStats* stats = nullptr);

}  // namespace askew
