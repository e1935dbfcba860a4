/*
 * Checks how a seed and a target become a chess army: the rank scale, exact boards for fixed
 * seeds, and rules that must hold over many seeds. A test fills an ArmyContext, calls
 * getRandomBoard, then reads the board and the ArmyStats it filled. materialOf and codesOf reduce
 * a board to sums or a plain list, so the expected rank can be recomputed from the pieces
 * themselves. Passing -1 as seed or target leaves that choice to the mode. The log sink and
 * SharedRandom are process-wide, so tests that replace the sink must also put it back.
 */
#include "progression/army.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/my_random.h"
#include "progression/random.h"

namespace askew {
namespace {

// Swaps in a sink that drops each log line and keeps the one it replaced. Because the destructor
// restores it, a test left early by a failed ASSERT still hands the old sink back. It has to be a
// named local: a temporary would restore the sink at the end of its own statement.
class Quiet {
  public:
    Quiet() : previous_(setLogSink([](LogLevel, std::string_view) {})) {}
    ~Quiet() { setLogSink(std::move(previous_)); }

  private:
    LogSink previous_;
};

// Both sums are positive, black's too, since a piece is worth the same under either sign. Black
// minus white is therefore the difference that INT_TO_RANK takes.
struct Material {
    int32_t white = 0, black = 0, whitePawns = 0, blackPawns = 0;
};

// The sign of a code gives the side and 0 is an empty square, so empty squares add to neither sum.
// Pawns are codes 1 and -1; they count in the material as well as in the pawn totals.
Material materialOf(const cgBoard& b) {
    Material m;
    for (int8_t c : b.squares()) {
        if (c > 0) m.white += getPointValueForPiece(c);
        if (c < 0) m.black += getPointValueForPiece(c);
        if (c == 1) ++m.whitePawns;
        if (c == -1) ++m.blackPawns;
    }
    return m;
}

// Copies the codes into a vector so that two boards compare square by square and gtest can print
// both lists when they differ.
std::vector<int8_t> codesOf(const cgBoard& b) {
    return {b.squares().begin(), b.squares().end()};
}

TEST(RankScale, SinglePrecisionRounding) {
    struct Case {
        int32_t input, rank;
    };
    // Equal material is rank 50, and the scale is not cut off at either end: -82 gives -86 and 82
    // gives 186. The limits on targets are applied elsewhere, as OutOfReachTargetsAreBounded
    // shows.
    for (const Case c : {Case{-30, 0}, Case{-21, 15}, Case{-9, 35}, Case{-5, 42}, Case{-1, 48},
                         Case{0, 50}, Case{12, 70}, Case{-82, -86}, Case{97 - 15, 186}})
        EXPECT_EQ(INT_TO_RANK(c.input), c.rank) << c.input;
    // The adjustment is the same scale without the offset of 50, so it is symmetric around 0: 5
    // gives 8 and -5 gives -8, which matches INT_TO_RANK(-5) being 50 - 8 = 42.
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{5, 8}, Case{-5, -8}, Case{25, 42}})
        EXPECT_EQ(INT_TO_RANKADJUST(c.input), c.rank) << c.input;
}

TEST(RankScale, PieceValues) {
    // Indexed by the piece code without its sign. Code 6, which stands on the same square of each
    // side on every board, is worth 0, so it never shifts the balance.
    const int32_t expected[] = {0, 1, 5, 3, 3, 9, 0, 0};
    for (int8_t p = 0; p < 8; ++p) {
        // The cast to int makes a failure print a number; an int8_t would be streamed as a
        // character.
        EXPECT_EQ(getPointValueForPiece(p), expected[p]) << int(p);
        EXPECT_EQ(getPointValueForPiece(static_cast<int8_t>(-p)), expected[p]) << int(-p);
    }
}

// A change of algorithm or draw order shows up here first.
TEST(GetRandomBoard, GoldenDailyBoard) {
    Quiet quiet;
    ArmyContext ctx;
    ctx.mode = "daily";
    ArmyStats stats;
    const cgBoard b = getRandomBoard(ctx, 20261218, -1, 0, &stats);
    // Listed from a8, black's home ranks first. Black's codes add up to 29 + 22 = 51 and white's
    // to 18 + 39 = 57, a difference of -6, which is rank 40.
    const std::vector<int8_t> expected = {
        -5, -1, -2, -3, -6, -2, -3, -3,  //
        -3, -4, -4, -1, -3, -3, -3, -4,  //
        0,  0,  0,  0,  0,  0,  0,  0,   //
        0,  0,  0,  0,  0,  0,  0,  0,   //
        0,  0,  0,  0,  0,  0,  0,  0,   //
        0,  0,  0,  0,  0,  0,  0,  0,   //
        1,  4,  4,  3,  4,  1,  4,  1,   //
        2,  5,  2,  3,  6,  3,  5,  2,
    };
    EXPECT_EQ(codesOf(b), expected);
    EXPECT_EQ(b.seed, 20261218);
    EXPECT_EQ(b.targetForGeneration, 38);
    EXPECT_EQ(b.currentGameSpread, 40);
    // The spread minus the target, here 40 - 38 = 2. A board is accepted from 0 to 3 above its
    // target.
    EXPECT_EQ(b.currentGameProxToSpread, 2);
    // Pins the number of tries as well as the result, so a changed acceptance rule is noticed even
    // if it happened to end on the same board.
    EXPECT_EQ(stats.attempts, 355);
}

// Exact armies for each kind of chance: the material windows accept any chances, these do not.
TEST(GetRandomBoard, GoldenBoardsForEachKindOfChance) {
    Quiet quiet;
    struct Case {
        const char* mode;
        int32_t seed, target;  // the ranked target or the freeplay slider; weekly ignores it
        int32_t used, spread, attempts;
        std::vector<int8_t> homeRanks;  // black's two ranks from a8, then white's from a2
    };
    const Case cases[] = {
        // Ranked below 42: both sides may also be weakened.
        {"ranked", 7919, 30, 30, 33, 968, {-3, -3, -3, -1, -6, -4, -2, -4,  //
                                           -1, -4, -3, -4, -1, -3, -3, -3,  //
                                           1,  1,  1,  3,  1,  1,  4,  1,   //
                                           2,  1,  5,  4,  6,  4,  5,  5}},
        // The outer pawn rows are drawn one way up to 39 and another from 40.
        {"ranked", 7919, 39, 39, 40, 275, {-1, -4, -2, -2, -6, -3, -2, -2,  //
                                           -1, -1, -3, -4, -4, -1, -4, -4,  //
                                           1,  1,  4,  1,  1,  1,  1,  1,   //
                                           5,  3,  2,  5,  6,  2,  1,  5}},
        {"ranked", 7919, 40, 40, 40, 378, {-3, -2, -2, -3, -6, -5, -2, -2,  //
                                           -3, -1, -3, -4, -4, -4, -3, -4,  //
                                           3,  4,  1,  1,  1,  1,  3,  1,   //
                                           5,  2,  5,  3,  6,  2,  5,  5}},
        // The last ranked target before white's pawns are counted.
        {"ranked", 104729, 41, 41, 43, 195, {-1, -5, -5, -5, -6, -3, -4, -5,  //
                                             -3, -3, -3, -3, -1, -4, -4, -4,  //
                                             4,  4,  3,  1,  3,  1,  4,  3,   //
                                             5,  2,  4,  5,  6,  5,  5,  2}},
        // Ranked from 42: white's pawns counted.
        {"ranked", 7919, 60, 60, 60, 17, {-2, -5, -2, -5, -6, -3, -5, -2,  //
                                          -3, -3, -4, -3, -3, -4, -3, -3,  //
                                          3,  4,  1,  1,  1,  1,  4,  4,   //
                                          4,  5,  5,  5,  6,  4,  5,  2}},
        // A white-favoured freeplay board: black's pawns counted.
        {"freeplay", 15838, -10, -10, -10, 5243, {-2, -4, -3, -2, -6, -3, -4, -1,  //
                                                  -3, -4, -1, -4, -1, -4, -4, -1,  //
                                                  4,  4,  1,  3,  4,  4,  4,  3,   //
                                                  5,  1,  5,  5,  6,  5,  5,  5}},
        // The week draws its own target from its seed.
        {"weekly", 30260051, -1, 51, 53, 31, {-4, -3, -2, -2, -6, -5, -5, -2,  //
                                              -3, -3, -4, -4, -4, -4, -4, -4,  //
                                              1,  3,  4,  4,  4,  1,  4,  3,   //
                                              5,  1,  2,  5,  6,  5,  2,  3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " seed " + std::to_string(c.seed));
        ArmyContext ctx;
        ctx.mode = c.mode;
        // Set for each mode, because freeplay takes its target from here while ranked takes the
        // one passed to getRandomBoard.
        ctx.difficulty = c.target;
        ArmyStats stats;
        const cgBoard b = getRandomBoard(ctx, c.seed, c.target, 0, &stats);
        // Squares 0 to 15 and 48 to 63 are joined into one list of 32 codes to match the table.
        // The empty middle is left out here; PropertiesOfManyBoards checks that it holds zeros.
        std::vector<int8_t> homeRanks(b.squares().begin(), b.squares().begin() + 16);
        homeRanks.insert(homeRanks.end(), b.squares().begin() + 48, b.squares().end());
        EXPECT_EQ(homeRanks, c.homeRanks);
        EXPECT_EQ(b.targetForGeneration, c.used);
        EXPECT_EQ(b.currentGameSpread, c.spread);
        EXPECT_EQ(stats.attempts, c.attempts);
    }
}

TEST(GetRandomBoard, PropertiesOfManyBoards) {
    Quiet quiet;
    FixedClock clock(LocalDateTime{2026, 12, 18, 9, 30, 0, 0});
    struct Case {
        const char* mode;
        int32_t target;  // the slider value or the ranked target
    };
    // The targets 41 and 42 sit on both sides of the point where ranked starts counting pawns. For
    // daily and weekly, -1 means no target is given, while -20 for versus is a real negative
    // target.
    const Case cases[] = {{"ranked", 0},  {"ranked", 15},   {"ranked", 41},   {"ranked", 42},
                          {"ranked", 90}, {"freeplay", 17}, {"freeplay", 50}, {"versus", 60},
                          {"daily", -1},  {"weekly", -1},   {"versus", -20}};
    for (const Case& c : cases) {
        ArmyContext ctx;
        ctx.mode = c.mode;
        ctx.clock = &clock;
        ctx.difficulty = c.target;
        // Gathers the targets actually used, to tell after the loop whether the mode drew them
        // from the seed or took the given one.
        std::set<int32_t> targets;
        // Negative targets run the full 10,000 attempts of the pawn rule: fewer seeds there.
        const int32_t seeds = c.target < 0 ? 10 : 60;
        // Daily and weekly get ten seeds as well, since their -1 counts as negative above. The
        // check below for more than five different targets therefore has ten draws to work with.
        for (int32_t seed = 1; seed <= seeds; ++seed) {
            ArmyStats stats;
            const cgBoard b = getRandomBoard(ctx, seed * 7919, c.target, 0, &stats);
            SCOPED_TRACE(std::string(c.mode) + " target " + std::to_string(c.target) + " seed " +
                         std::to_string(seed * 7919));
            // The two pieces of code 6 have fixed squares, 4 for black and 60 for white. The loop
            // below skips these squares and allows codes 1 to 5 elsewhere on the home ranks, so a
            // second one would fail.
            ASSERT_EQ(b.squares()[4], -6);
            ASSERT_EQ(b.squares()[60], 6);
            for (int sq = 0; sq < 64; ++sq) {
                const int8_t code = b.squares()[sq];
                if (sq == 4 || sq == 60) continue;
                if (sq < 16)
                    ASSERT_TRUE(code >= -5 && code <= -1) << sq;
                else if (sq >= 48)
                    ASSERT_TRUE(code >= 1 && code <= 5) << sq;
                else
                    ASSERT_EQ(code, 0) << sq;
            }
            const Material m = materialOf(b);
            // Recomputes the spread from the pieces instead of relying on the stored field. This
            // and the 0 to 3 margin must hold even when the attempts run out; the pawn cap below
            // is the rule that may then be given up.
            ASSERT_EQ(b.currentGameSpread, INT_TO_RANK(m.black - m.white));
            ASSERT_EQ(b.currentGameProxToSpread, b.currentGameSpread - b.targetForGeneration);
            ASSERT_GE(b.currentGameProxToSpread, 0);
            ASSERT_LE(b.currentGameProxToSpread, 3);
            ASSERT_EQ(b.seed, seed * 7919);
            targets.insert(b.targetForGeneration);
            // Pawns of the favoured side are capped while the pawn rule holds.
            const bool strong = std::string(c.mode) != "ranked" || b.targetForGeneration >= 42;
            if (strong && stats.attempts < 10000) {
                // The sign of the target picks the side whose pawns are checked; the other side
                // puts in 0 and passes. A target of 0 checks neither side.
                ASSERT_LE(b.targetForGeneration > 0 ? m.whitePawns : 0, 4);
                ASSERT_LE(b.targetForGeneration < 0 ? m.blackPawns : 0, 4);
            }
            // Above 50 every black upgrade passes: no black pawn survives.
            ASSERT_EQ(b.targetForGeneration > 50 ? m.blackPawns : 0, 0);
        }
        if (std::string(c.mode) == "daily") {
            // The set is sorted, so its first and last elements are the lowest and highest target
            // drawn.
            EXPECT_GE(*targets.begin(), 35);
            EXPECT_LE(*targets.rbegin(), 47);
            EXPECT_GT(targets.size(), 5u);
        } else if (std::string(c.mode) == "weekly") {
            EXPECT_GE(*targets.begin(), 50);
            EXPECT_LE(*targets.rbegin(), 69);
            EXPECT_GT(targets.size(), 5u);
        } else {
            // One single element means that each seed used the given target unchanged.
            EXPECT_EQ(targets, std::set<int32_t>{c.target});
        }
    }
}

TEST(GetRandomBoard, AcceptedMaterialWindows) {
    Quiet quiet;
    // Every piece value is odd and each side has 15 of them, so black minus white is always
    // even: of each window only the even differences ever occur.
    struct Case {
        int32_t target;
        std::set<int32_t> window, seenExpected;
    };
    const Case cases[] = {
        {15, {-21, -20, -19}, {-20}}, {50, {0, 1, 2}, {0, 2}}, {0, {-30, -29, -28}, {-30, -28}}};
    for (const Case& c : cases) {
        // Shows that the window is exactly as wide as the 0 to 3 margin. For target 50 the
        // differences 0, 1 and 2 fit, while one step lower, -1, gives rank 48 and is already below
        // the target.
        for (int32_t d : c.window) {
            const int32_t prox = INT_TO_RANK(d) - c.target;
            EXPECT_TRUE(prox >= 0 && prox <= 3) << d;
        }
        EXPECT_LT(INT_TO_RANK(*c.window.begin() - 1), c.target);
        EXPECT_GT(INT_TO_RANK(*c.window.rbegin() + 1), c.target + 3);
        ArmyContext ctx;
        ctx.mode = "ranked";
        std::set<int32_t> seen;
        for (int32_t seed = 0; seed < 150; ++seed) {
            const Material m = materialOf(getRandomBoard(ctx, seed, c.target, 0));
            seen.insert(m.black - m.white);
        }
        // Equality checks two things: no board falls outside the even differences, and each of
        // them does turn up within 150 seeds. For target 15 that leaves -20 alone, as -21 and -19
        // are odd.
        EXPECT_EQ(seen, c.seenExpected) << c.target;
    }
}

TEST(GetRandomBoard, SameInputsSameBoard) {
    Quiet quiet;
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"}) {
        ArmyContext ctx;
        ctx.mode = mode;
        ctx.difficulty = 33;
        const cgBoard a = getRandomBoard(ctx, 123456, 25, 0);
        // These five modes must seed the generator themselves on each call. If one carried on from
        // the shared stream, this reseed and draw would change the second board.
        SharedRandom::reseed(5);  // a cosmetic draw in between changes nothing
        SharedRandom::drawFloat(0.35f, 0.75f);
        const cgBoard b = getRandomBoard(ctx, 123456, 25, 0);
        EXPECT_EQ(codesOf(a), codesOf(b)) << mode;
        EXPECT_EQ(a.targetForGeneration, b.targetForGeneration) << mode;
    }
}

TEST(GetRandomBoard, StoredDailyAndWeeklyBoardsIgnoreThePassedTarget) {
    Quiet quiet;
    for (const char* mode : {"daily", "weekly"}) {
        ArmyContext ctx;
        ctx.mode = mode;
        const cgBoard fresh = getRandomBoard(ctx, 30260051, -1, 0);
        // The seed alone must be enough to rebuild such a board, so a caller that passes some
        // other target, here 99, still gets the board that was played.
        const cgBoard rebuilt = getRandomBoard(ctx, 30260051, 99, 0);
        EXPECT_EQ(rebuilt.targetForGeneration, fresh.targetForGeneration) << mode;
        EXPECT_EQ(codesOf(rebuilt), codesOf(fresh)) << mode;
    }
}

TEST(GetRandomBoard, FreshSeedsComeFromTheClockAndTheCalendar) {
    Quiet quiet;
    const LocalDateTime now{2026, 12, 18, 9, 30, 15, 500};
    FixedClock clock(now);
    const MyRandom calendar(clock);
    struct Case {
        const char* mode;
        int32_t back;
        int32_t seed;
    };
    // A daily seed is the date as digits, so three days back from 20261218 is 20261215. A weekly
    // seed is the year plus 1000 followed by the week in four digits: week 51 of 2026 is 30260051.
    // Ranked and freeplay seeds come from the clock, and the ranked row shows that going back 5
    // does not alter them.
    const Case cases[] = {{"daily", 0, 20261218},
                          {"daily", 3, 20261215},
                          {"weekly", 0, 30260051},
                          {"weekly", 2, 30260049},
                          {"ranked", 5, MyRandom::clockSeed(now)},
                          {"freeplay", 0, MyRandom::clockSeed(now)}};
    for (const Case& c : cases) {
        ArmyContext ctx;
        ctx.mode = c.mode;
        ctx.clock = &clock;
        ctx.difficulty = 20;
        ArmyStats stats;
        const cgBoard b = getRandomBoard(ctx, -1, -1, c.back, &stats);
        EXPECT_EQ(b.seed, c.seed) << c.mode << " " << c.back;
        // Daily reports the seed it loaded, also for an earlier day; the other modes leave the
        // field empty.
        const std::optional<int32_t> loaded =
            std::string(c.mode) == "daily" ? std::optional<int32_t>(c.seed) : std::nullopt;
        EXPECT_EQ(stats.currentlyLoadedSeed, loaded) << c.mode;
    }
    // A stored daily board rebuilt today still marks today's seed as loaded.
    ArmyContext daily;
    daily.mode = "daily";
    daily.clock = &clock;
    ArmyStats stats;
    getRandomBoard(daily, 20261201, -1, 0, &stats);
    EXPECT_EQ(stats.currentlyLoadedSeed, calendar.getDailySeed(0));
}

TEST(GetRandomBoard, RankedReadsClampsAndWritesTheStoredRank) {
    Quiet quiet;
    struct Case {
        std::optional<int32_t> stored;
        int32_t expectedRank;
    };
    // A missing rank becomes 15 and is written to the save, negative ranks are raised to 0, and 37
    // stays as it is.
    for (const Case& c : {Case{std::nullopt, 15}, Case{-999, 0}, Case{-1, 0}, Case{37, 37}}) {
        SaveData save;
        if (c.stored) save.SetInt("playerRank", *c.stored);
        ArmyContext ctx;
        ctx.mode = "ranked";
        ctx.save = &save;
        const cgBoard b = getRandomBoard(ctx, 77, -1, 0);
        // The fallback 1234 matches none of the expected ranks, so a rank that was not written
        // back cannot pass by accident.
        EXPECT_EQ(save.GetInt("playerRank", 1234), c.expectedRank);
        EXPECT_EQ(b.targetForGeneration, c.expectedRank);
        // An explicit target wins over the stored rank, which is still clamped.
        const cgBoard explicitTarget = getRandomBoard(ctx, 77, 60, 0);
        EXPECT_EQ(explicitTarget.targetForGeneration, 60);
    }
}

TEST(GetRandomBoard, PawnRuleStartsAtRankedFortyTwo) {
    Quiet quiet;
    ArmyContext ctx;
    ctx.mode = "ranked";
    int32_t over41 = 0;
    for (int32_t seed = 0; seed < 100; ++seed) {
        ArmyStats stats;
        const Material at41 = materialOf(getRandomBoard(ctx, seed, 41, 0, &stats));
        // Boards at 41 with more than four white pawns show that the rule is off there. One among
        // the 100 seeds is enough; at 42 each seed must keep to four unless its attempts ran out.
        if (at41.whitePawns > 4) ++over41;
        const Material at42 = materialOf(getRandomBoard(ctx, seed, 42, 0, &stats));
        EXPECT_LE(stats.attempts < 10000 ? at42.whitePawns : 0, 4) << seed;
    }
    EXPECT_GT(over41, 0);  // at 41 pawns are not counted
}

TEST(GetRandomBoard, OutOfReachTargetsAreBounded) {
    Quiet quiet;
    struct Case {
        int32_t asked, used;
    };
    for (const Case c :
         {Case{500, kMaxGenerationTarget}, Case{186, kMaxGenerationTarget},
          Case{-300, kMinGenerationTarget}, Case{kMaxGenerationTarget, kMaxGenerationTarget}}) {
        SaveData save;
        // The stored rank equals the requested target, so the last check can tell the two limits
        // apart: asking for 500 generates at kMaxGenerationTarget but leaves 500 in the save,
        // while -300 is stored as 0.
        save.SetInt("playerRank", c.asked);
        ArmyContext ctx;
        ctx.mode = "ranked";
        ctx.save = &save;
        ArmyStats stats;
        const cgBoard b = getRandomBoard(ctx, 3, c.asked, 0, &stats);
        EXPECT_EQ(stats.requestedTarget, c.asked);
        EXPECT_EQ(b.targetForGeneration, c.used);
        EXPECT_LE(b.currentGameProxToSpread, 3);
        // The rank itself stays as it was (a negative one is raised to 0).
        EXPECT_EQ(save.GetInt("playerRank", 0), std::max(c.asked, 0));
    }
}

TEST(GetRandomBoard, OtherModesDrawAtZeroWithoutReseeding) {
    Quiet quiet;
    ArmyContext ctx;
    ctx.mode = "menu";
    // In a mode outside the five above, the board comes from wherever the shared stream stands.
    // Reseeding with 4 before both calls gives equal boards although the seeds passed are 1 and 2.
    SharedRandom::reseed(4);
    const cgBoard a = getRandomBoard(ctx, 1, 70, 0);
    SharedRandom::reseed(4);
    const cgBoard b = getRandomBoard(ctx, 2, 70, 0);
    EXPECT_EQ(codesOf(a), codesOf(b));
    EXPECT_EQ(a.targetForGeneration, 0);
}

TEST(GetRandomBoard, CallsTheTutorialHookAndLogsAttempts) {
    struct Hook : TutorialIndicatorHook {
        int calls = 0;
        void setupTutorialIndicator() override { ++calls; }
    } hook;
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so it must be removed before lines goes out of scope.
    // Each view is copied into a string because it need not stay valid after the call.
    const LogSink previous =
        setLogSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
    ArmyContext ctx;
    ctx.mode = "versus";
    ctx.difficulty = 50;
    ctx.tutorial = &hook;
    ArmyStats stats;
    getRandomBoard(ctx, 9, -1, 0, &stats);
    // Restored before the checks: the ASSERT below may leave the test, and the sink would then
    // refer to a destroyed vector.
    setLogSink(previous);
    EXPECT_EQ(hook.calls, 1);
    // Must be fatal, as back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Board generated in " + std::to_string(stats.attempts) + " attempts");
}

}  // namespace
}  // namespace askew
