// The achievements a single move earns: castling, en passant and promotion by white, in the
// three scored modes only.

#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class MoveAwardsTest : public BoardFixture {
  protected:
    // A position after black's d7-d5, so that e5xd6 is possible.
    cgBoard afterBlackDoubleStep() {
        cgBoard b = boardFrom({"....k...", "...p....", "........", "....P...", "........",
                               "........", "........", "....K..R"},
                              false);
        for (cgMove m : b.findStrictLegalMoves(false)) {
            if (m.from == indexOf("d7") && m.to == indexOf("d5")) {
                b.move(m);
                break;
            }
        }
        return b;
    }
};

TEST_F(MoveAwardsTest, SpecialMovesByWhiteEarnOnlyInRankedDailyAndWeekly) {
    struct Move {
        const char* from;
        const char* to;
        const char* award;
    };
    const Move moves[] = {{"e5", "d6", "ENPASSANTED"}, {"e1", "g1", "CASTLED"}};
    // Each case from a fresh profile: a made-up position is stored with its move but cannot
    // be replayed from its seed, and a daily board that does not replay costs an attempt.
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"}) {
        const bool scored = std::string(mode) != "freeplay" && std::string(mode) != "versus";
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(mode) + " " + m.award);
            freshProfile();
            startMode(mode);
            setPosition(afterBlackDoubleStep());
            ASSERT_TRUE(board().whiteTurnToMove);
            hooks.achievements.clear();
            // Held, so that the reply cannot come within the frame and hand the turn back.
            board().engine().paused2 = true;
            tap(m.from);
            tap(m.to);
            ASSERT_FALSE(board().whiteTurnToMove) << "the move was played";
            board().engine().paused2 = false;
            EXPECT_EQ(hooks.achievements,
                      scored ? std::vector<std::string>{m.award} : std::vector<std::string>{});
        }
        SCOPED_TRACE(std::string(mode) + " PAWNPROMOTED");
        freshProfile();
        startMode(mode);
        setPosition(boardFrom({"....k...", ".P......", "........", "........", "........",
                               "........", "........", "....K..."}));
        hooks.achievements.clear();
        tap("b7");
        tap("b8");
        EXPECT_EQ(hooks.achievements,
                  scored ? std::vector<std::string>{"PAWNPROMOTED"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace askew::testing
