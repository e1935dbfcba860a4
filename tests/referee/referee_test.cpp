// The referee replays recorded games: legal ones with the engine's black moves pass with the
// scores the game counts; forged ones fail with where they went wrong.

#include <gtest/gtest.h>

#include "progression/random.h"
#include "referee/referee.h"

namespace askew {
namespace {

constexpr int32_t kDailySeed = 20261222;

// White plays a legal move drawn from its own generator: a different game for each stream.
MoveChooser randomWhite(uint32_t seed) {
    // Shared, so that copies of the lambda go on drawing from one stream instead of each starting
    // it again. The same seed then gives the same game on each run.
    auto rng = std::make_shared<RandomStream>(static_cast<int32_t>(seed));
    return [rng](cgBoard& board) -> std::optional<cgMove> {
        const MoveList legal = board.findStrictLegalMoves(true);
        // No legal move means the game is over for white, and no move is returned; drawing from an
        // empty list would have nothing to index.
        if (legal.empty()) return std::nullopt;
        return legal[rng->drawInt(0, legal.size())];
    };
}

// A target of -1 claims none, so the board's own is taken. The check is an EXPECT because ASSERT
// returns without a value and cannot stand in a function that returns a board.
cgBoard daily() {
    std::string why;
    std::optional<cgBoard> b = startOf("daily", kDailySeed, -1, why);
    EXPECT_TRUE(b) << why;
    return *b;
}

// The board after a journal's entries, replayed without any check.
cgBoard after(cgBoard board, const Journal& journal) {
    // An entry that matches no legal move is passed over and leaves the board as it was, so this
    // helper suits journals already known to be legal.
    for (const JournalEntry& e : journal.entries()) {
        if (e.takeBack) {
            board.revert();
            continue;
        }
        // The journal knows just the two squares; looking the move up among the legal ones brings
        // back the rest of it, such as a castling rook. The copy is needed because move() writes
        // into the move it is given.
        for (cgMove m : board.findStrictLegalMoves(board.whiteTurnToMove()))
            if (m.from == e.from && m.to == e.to) {
                board.move(m);
                break;
            }
    }
    return board;
}

// Appends b after taking back the last plies of a. Each entry of b goes in through move(), so b
// must hold no take-backs, and it must start from the position the take-backs lead to.
Journal joined(const Journal& a, int takeBacks, const Journal& b) {
    Journal out = a;
    for (int i = 0; i < takeBacks; ++i) out.takeBack();
    for (const JournalEntry& e : b.entries()) out.move(e.from, e.to);
    return out;
}

// Counts white's moves including those taken back later. It replays the journal one entry at a
// time, and a take-back can still work because the board carries its own history from step to
// step.
int32_t whiteMovesIn(const cgBoard& start, const Journal& journal) {
    int32_t n = 0;
    cgBoard board = start;
    for (const JournalEntry& e : journal.entries()) {
        Journal one;
        if (e.takeBack) one.takeBack(); else one.move(e.from, e.to);
        if (!e.takeBack && board.whiteTurnToMove()) ++n;
        board = after(board, one);
    }
    return n;
}

TEST(RefereeTest, AGamePlayedWithTakeBacksPassesWithTheGamesScores) {
    const cgBoard start = daily();
    const Journal first = playAgainstEngine(start, randomWhite(1), 12);
    const cgBoard mid = after(start, first);
    ASSERT_TRUE(mid.whiteTurnToMove());
    cgBoard backed = mid;
    // Two plies, black's reply and white's move, so that white is to move again and the second
    // game can start from here.
    backed.revert();
    backed.revert();
    const Journal journal = joined(first, 2, playAgainstEngine(backed, randomWhite(2), 10));

    const RefereeReport r = referee("daily", kDailySeed, start.targetForGeneration, journal);
    ASSERT_TRUE(r.legal) << r.problem;
    EXPECT_TRUE(r.blackMovesAreEngines) << r.strayBlackMove;
    // Taking back never lowers the move count; the material is what the kept moves took.
    EXPECT_EQ(r.scores.moveScore, whiteMovesIn(start, journal));
    // 12 white moves, then 10 more after the take-back; the one taken back still counts, otherwise
    // this would be 21.
    EXPECT_EQ(r.scores.moveScore, 22);
    const cgBoard end = after(start, journal);
    int32_t material = 0;
    // revert() has removed the taken-back plies from the board's moves, so this sum is over the
    // kept ones.
    for (const cgMove& m : end.moves) material += materialAddedBy(m);
    EXPECT_EQ(r.scores.materialScore, material);
    EXPECT_EQ(r.target, start.targetForGeneration);
    EXPECT_EQ(r.proximity, start.currentGameProxToSpread);
    EXPECT_EQ(r.result, GameResult::unfinished);
    // The same without the engine's searches.
    const RefereeReport quick =
        referee("daily", kDailySeed, -1, journal, RefereeOptions{.checkEngine = false});
    // Without the engine check the replay still judges legality and counts both scores.
    EXPECT_TRUE(quick.legal);
    EXPECT_EQ(quick.scores.moveScore, r.scores.moveScore);
    EXPECT_EQ(quick.scores.materialScore, r.scores.materialScore);
}

TEST(RefereeTest, ABlackMoveThatIsNotTheEnginesIsNamed) {
    const cgBoard start = daily();
    const Journal honest = playAgainstEngine(start, randomWhite(3), 6);
    // Black's third move becomes another legal one.
    Journal forged;
    cgBoard board = start;
    int blackMoves = 0;
    for (const JournalEntry& e : honest.entries()) {
        JournalEntry played = e;
        // blackMoves goes up only when black is to move, since the first condition is tested
        // before it. At 3, the first legal move that differs from the recorded one takes its
        // place.
        if (!board.whiteTurnToMove() && ++blackMoves == 3) {
            for (const cgMove& m : board.findStrictLegalMoves(false))
                if (m.from != e.from || m.to != e.to) {
                    played = {m.from, m.to, false};
                    break;
                }
        }
        forged.move(played.from, played.to);
        Journal one;
        one.move(played.from, played.to);
        board = after(board, one);
        // The forged game ends here: the recorded entries that follow belong to another position
        // and might not be legal any more, which would spoil the check that the journal is legal.
        if (blackMoves == 3) break;
    }
    const RefereeReport r = referee("daily", kDailySeed, -1, forged);
    // The two verdicts are separate: a legal move that the engine would not have played leaves
    // legal true and clears only blackMovesAreEngines.
    EXPECT_TRUE(r.legal) << r.problem;
    EXPECT_FALSE(r.blackMovesAreEngines);
    EXPECT_NE(r.strayBlackMove.find("(black's move 3)"), std::string::npos) << r.strayBlackMove;
    EXPECT_NE(r.strayBlackMove.find("is not the engine's"), std::string::npos);
    EXPECT_TRUE(referee("daily", kDailySeed, -1, honest).blackMovesAreEngines);
}

TEST(RefereeTest, BrokenJournalsAndStartsSayWhereTheyWentWrong) {
    const cgBoard start = daily();
    // Three moves by each side make six entries, so the bad move added below is entry 7 and
    // white's move 4.
    const Journal honest = playAgainstEngine(start, randomWhite(4), 3);
    Journal illegal = honest;
    illegal.move(56, 0);  // a1-a8 through every piece
    Journal early;
    early.takeBack();
    struct Case {
        std::string mode;
        // The target is what the journal's sender claims. It must match the board built from the
        // mode and seed, and a seed of -1 names no board that could be replayed.
        int32_t seed, target;
        Journal journal;
        const char* problem;
    } cases[] = {
        {"daily", kDailySeed, -1, illegal, "entry 7 (white's move 4) a1-a8 is not a legal move"},
        {"daily", kDailySeed, -1, early, "entry 1 takes back a move before any"},
        {"daily", kDailySeed, 99, honest, "target 99 is not the daily board's"},
        {"ranked", 12345, 200, honest, "target 200 is not the ranked board's 135"},
        {"ranked", -1, 20, honest, "seed -1 asks for a fresh board"},
        {"blitz", 12345, 20, honest, "\"blitz\" is not a mode"},
    };
    for (const Case& c : cases) {
        const RefereeReport r = referee(c.mode, c.seed, c.target, c.journal);
        EXPECT_FALSE(r.legal);
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    }
}

TEST(RefereeTest, AnotherDaysSeedDoesNotReplayTheGame) {
    const Journal honest = playAgainstEngine(daily(), randomWhite(5), 8);
    const RefereeReport r = referee("daily", kDailySeed + 1, -1, honest);
    // Either outcome will do: a recorded move may be illegal on the other board, or black's
    // answers may differ from the engine's there.
    EXPECT_FALSE(r.legal && r.blackMovesAreEngines);
}

TEST(RefereeTest, AnEndedGameHasItsResultAndNoMoveAfterIt) {
    // A white that plays at random loses to the engine in the end.
    const cgBoard start = daily();
    // 400 is a limit that leaves room for the game to end; the ASSERT on the result below makes
    // sure that it did.
    const Journal lost = playAgainstEngine(start, randomWhite(6), 400);
    const RefereeReport r = referee("daily", kDailySeed, -1, lost);
    ASSERT_TRUE(r.legal) << r.problem;
    ASSERT_EQ(r.result, GameResult::blackWon);
    EXPECT_TRUE(r.blackMovesAreEngines);

    Journal more = lost;
    // e1-e2, added after the end. The reason must name the ended game, not an illegal move.
    more.move(60, 52);
    const RefereeReport after = referee("daily", kDailySeed, -1, more, {.checkEngine = false});
    EXPECT_FALSE(after.legal);
    EXPECT_NE(after.problem.find("comes after the game has ended"), std::string::npos)
        << after.problem;
}

TEST(RefereeTest, ResultsFollowMateStalemateAndBareKings) {
    // Builds a board from square and piece code, with white positive and black negative: 5 is a
    // queen and 6 a king. The side to move and the number of pieces are set by hand to fit the
    // position.
    auto position = [](std::initializer_list<std::pair<int, int8_t>> pieces, bool whiteToMove) {
        std::array<int8_t, 64> codes{};
        for (auto [square, code] : pieces) codes[static_cast<std::size_t>(square)] = code;
        cgBoard b(codes);
        b._whiteTurnToMove = whiteToMove;
        b.remainingPieces = static_cast<uint8_t>(pieces.size());
        return b;
    };
    struct Case {
        cgBoard board;
        GameResult result;
    } cases[] = {
        // Kh8 mated by Qg7 guarded by Kg6.
        {position({{7, -6}, {14, 5}, {22, 6}}, false), GameResult::whiteWon},
        // Ka8 stalemated by Qb6 and Kc7: the stalemated side loses.
        {position({{0, -6}, {17, 5}, {10, 6}}, false), GameResult::whiteWon},
        // Bare kings lose for white, but only once white is to move.
        {position({{4, -6}, {60, 6}}, true), GameResult::blackWon},
        {position({{4, -6}, {60, 6}}, false), GameResult::unfinished},
        {cgBoard(), GameResult::unfinished},
    };
    // Compares the names and not the enum values, so a failure prints readable results.
    for (Case& c : cases) EXPECT_STREQ(resultName(resultOf(c.board)), resultName(c.result));
}

}  // namespace
}  // namespace askew
