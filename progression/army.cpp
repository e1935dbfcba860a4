/*
 * Draws a random army for both sides by trial: an attempt fills the template's squares and is
 * thrown away unless Black's lead in points, converted to rank, lands on the target or up to 3
 * above it. getRandomBoard() picks seed and target by mode and runs that loop; ArmyDraw makes one
 * attempt, tilting the pieces towards the target. A seed gives the same army again only while the
 * number and order of draws stay as they are, so even a discarded draw matters.
 */
#include "progression/army.h"

#include <algorithm>
#include <cmath>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/my_random.h"
#include "progression/random.h"

namespace askew {
namespace {

// Nearest integer, halves to the even neighbour, independent of the rounding mode.
int32_t roundHalfEven(double d) {
    // floor() keeps diff from 0 to below 1 for negative values too: 2.5 gives 2, 3.5 gives 4, and
    // -2.5 has lo = -3, which is odd, so it gives -2.
    const double lo = std::floor(d);
    const double diff = d - lo;
    double r = lo;
    if (diff > 0.5)
        r = lo + 1.0;
    else if (diff == 0.5)
        r = std::fmod(lo, 2.0) == 0.0 ? lo : lo + 1.0;
    // Casting a double outside int32_t's range is undefined, so such values stop at the limits.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

struct Chances {
    float down = 0.0f;
    float up = 0.0f;
};

class ArmyDraw {
  public:
    // A positive target favours Black: 30 gives White a 0.3 chance of weaker pieces and Black 0.6
    // of stronger ones, and -30 the reverse. A strong draw weakens nobody; it counts the
    // disadvantaged side's pawns instead, so the caller can reject armies with too many.
    ArmyDraw(RandomStream& rng, int32_t target, bool strong) : rng_(rng), target_(target) {
        const float h = static_cast<float>(target);
        white_.down = h > 0 && !strong ? h / 100.0f : 0.0f;
        white_.up = h < 0 ? h / -50.0f : 0.0f;
        black_.down = h < 0 && !strong ? h / -100.0f : 0.0f;
        black_.up = h > 0 ? h / 50.0f : 0.0f;
        countWhitePawns_ = strong && h > 0;
        countBlackPawns_ = strong && h < 0;
    }

    // One pass over the template; returns the counted pawns.
    int32_t attempt(std::array<int8_t, 64>& codes, int32_t& whitePoints, int32_t& blackPoints) {
        whitePoints = 0;
        blackPoints = 0;
        int32_t counted = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const int8_t slot = kArmyTemplate[i];
            if (slot == 0 || slot == 6 || slot == -6) {
                codes[i] = slot;
                continue;
            }
            const bool white = slot > 0;
            const Chances& c = white ? white_ : black_;
            int32_t p = 0;
            switch (white ? slot : -slot) {
                case 9:
                    p = backRank(c);
                    break;
                case 7:
                    p = outerPawnRow(c);
                    break;
                default:
                    p = centrePawnRow(c);
                    break;
            }
            (white ? whitePoints : blackPoints) += getPointValueForPiece(static_cast<int8_t>(p));
            codes[i] = static_cast<int8_t>(white ? p : -p);
            if (p == 1 && (white ? countWhitePawns_ : countBlackPawns_)) ++counted;
        }
        return counted;
    }

  private:
    // The draw is made even for a chance of 0.
    bool passes(float chance) { return rng_.drawUnit() < chance; }

    // Favours 4 over 3: only values below 4.0 give 3, a span of 1 out of 2.5.
    int32_t minor() {
        const auto m = static_cast<int32_t>(std::floor(rng_.drawFloat(3.0f, 5.5f)));
        return m == 3 ? 3 : 4;
    }

    // A side has a chance of going down or up, not both, so at most one of the two steps changes
    // its piece.
    int32_t backRank(const Chances& c) {
        int32_t p = rng_.drawInt(1, 6);
        if (passes(c.down)) {
            if (p == 5)
                p = 2;
            else if (p == 2)
                p = rng_.drawInt(3, 5);
            else
                p = 1;
        }
        if (passes(c.up)) {
            if (p == 3 || p == 4)
                p = 2;
            else if (p == 2)
                p = 5;
            else if (p == 1)
                p = rng_.drawInt(3, 5);
        }
        return p;
    }

    int32_t outerPawnRow(const Chances& c) {
        // Drawn before the target is looked at, and unused up to 39, where the piece comes from a
        // second draw.
        const int32_t a = rng_.drawInt(1, 4);
        int32_t p = 0;
        if (target_ <= 39) {
            p = rng_.drawInt(1, 3);
            if (p == 2) p = minor();
        } else {
            p = a;
            // Code 2 stays a rook only when this draw is 0.1 or less. Comparing as float could
            // decide differently right at the limit.
            if (p == 2 && static_cast<double>(rng_.drawUnit()) > 0.1) p = minor();
        }
        if (passes(c.down)) p = 1;
        // Drawn ahead of the test: inside the condition, && would skip the draw for other pieces
        // and shift all later ones.
        const bool up = passes(c.up);
        if (p == 1 && up) p = minor();
        return p;
    }

    int32_t centrePawnRow(const Chances& c) {
        int32_t p = rng_.drawInt(1, 3);
        if (p == 2) p = minor();
        if (passes(c.down)) p = 1;
        const bool up = passes(c.up);
        if (p == 1 && up) p = minor();
        return p;
    }

    RandomStream& rng_;
    int32_t target_;
    Chances white_, black_;
    bool countWhitePawns_ = false;
    bool countBlackPawns_ = false;
};

}  // namespace

int32_t INT_TO_RANK(int32_t input) {
    // Widened to 64 bits so that adding RANK_ADJUST can't overflow near the ends of int32_t.
    const float product = RANK_MULT * static_cast<float>(static_cast<int64_t>(input) + RANK_ADJUST);
    return roundHalfEven(static_cast<double>(product));
}

int32_t INT_TO_RANKADJUST(int32_t input) {
    const float product = RANK_MULT * static_cast<float>(input);
    return roundHalfEven(static_cast<double>(product));
}

int32_t getPointValueForPiece(int8_t piece) {
    switch (piece < 0 ? -piece : piece) {
        case 1:
            return 1;
        case 2:
            return 5;
        case 3:
            return 3;
        case 4:
            return 3;
        case 5:
            return 9;
        default:
            return 0;
    }
}

// clang-format off
const std::array<int8_t, 64> kArmyTemplate = {
    -9, -9, -9, -9, -6, -9, -9, -9,
    -7, -7, -7, -8, -8, -8, -7, -7,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     7,  7,  7,  8,  8,  8,  7,  7,
     9,  9,  9,  9,  6,  9,  9,  9,
};
// clang-format on

cgBoard getRandomBoard(const ArmyContext& ctx, int32_t seed, int32_t targetRank,
                       int32_t backSegments, ArmyStats* stats) {
    if (ctx.tutorial) ctx.tutorial->setupTutorialIndicator();
    static const SystemClock systemClock;
    const MyRandom calendar(ctx.clock ? *ctx.clock : systemClock);
    RandomStream& rng = ctx.stream ? *ctx.stream : SharedRandom::stream();

    // Stands for a mode not named below: target 0 tilts neither side, and the stream goes on
    // without a reseed.
    int32_t target = 0;
    bool strong = true;
    std::optional<int32_t> loadedSeed;
    if (ctx.mode == "ranked") {
        if (seed == -1) seed = calendar.getRandomSeed();
        rng.reseed(seed);
        int32_t rank = ctx.save ? ctx.save->GetInt("playerRank", 15) : 15;
        if (rank < 0) rank = 0;
        if (ctx.save) {
            ctx.save->SetInt("playerRank", rank);
            ctx.save->SaveAsync();
        }
        target = targetRank != -1 ? targetRank : rank;
        strong = target >= 42;
    } else if (ctx.mode == "freeplay" || ctx.mode == "versus") {
        if (seed == -1) seed = calendar.getRandomSeed();
        rng.reseed(seed);
        target = ctx.difficulty;
    } else if (ctx.mode == "weekly") {
        if (seed == -1) seed = calendar.getWeeklySeed(backSegments);
        rng.reseed(seed);
        target = rng.drawInt(50, 70);
        // Starts the sequence over after the target's draw, so freeplay with this seed and the
        // same difficulty draws the same army.
        rng.reseed(seed);
    } else if (ctx.mode == "daily") {
        if (seed == -1) seed = calendar.getDailySeed(backSegments);
        rng.reseed(seed);
        target = rng.drawInt(35, 48);
        rng.reseed(seed);
        loadedSeed = calendar.getDailySeed(backSegments);
    }

    const int32_t requested = target;
    // The loop below has no limit on attempts for the spread, so a target no army can reach would
    // keep it running forever.
    target = std::clamp(target, kMinGenerationTarget, kMaxGenerationTarget);
    if (target != requested && ctx.logged)
        log("Army target " + std::to_string(requested) + " is out of reach; drawing at " +
            std::to_string(target));

    ArmyDraw draw(rng, target, strong);
    std::array<int8_t, 64> codes{};
    int32_t attempts = 0;
    int32_t spread = 0;
    int32_t whitePoints = 0;
    int32_t blackPoints = 0;
    int32_t counted = 0;
    // Target 40 accepts a spread of 40 to 43. More than 4 counted pawns also means another try,
    // but only until attempt 10000; from then on the spread alone decides.
    do {
        ++attempts;
        counted = draw.attempt(codes, whitePoints, blackPoints);
        spread = INT_TO_RANK(blackPoints - whitePoints);
    } while (spread - target < 0 || spread - target > 3 || (counted > 4 && attempts < 10000));

    if (ctx.logged) log("Board generated in " + std::to_string(attempts) + " attempts");

    cgBoard board(codes);
    board.seed = seed;
    board.targetForGeneration = target;
    board.currentGameSpread = spread;
    board.currentGameProxToSpread = spread - target;
    if (stats) {
        stats->attempts = attempts;
        stats->seed = seed;
        // The target before clamping; the next field holds the one used.
        stats->requestedTarget = requested;
        stats->target = target;
        stats->currentlyLoadedSeed = loadedSeed;
    }
    return board;
}

}  // namespace askew
