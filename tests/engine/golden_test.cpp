// The engine's best-first candidate lists, scores included, with the position cache on, for
// a few armies. The cache keeps scores that were only bounds of a cut-off search, so these
// lists depend on every detail of the pruning and the cache; a change to either must be
// deliberate. To regenerate after one, run this test and paste the lists it prints
// (one literal per list will do).

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/engine_fixtures.h"

namespace askew {
namespace {

using namespace enginetest;

std::string bestFirst(const std::vector<cgMove>& moves) {
    std::string out;
    for (const cgMove& m : moves)
        out += (out.empty() ? "" : " ") + moveText(m) + "=" + std::to_string(m.val);
    return out;
}

TEST(EngineGolden, BestFirstListsWithTheCache) {
    struct Case {
        const char* name;
        cgBoard board;
        SearchDepths depths;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"12 pieces, black",
         randomArmies(61, 6, false),
         {2, 3, 3},
         "h8-h2=1995 h8-h4=2963 h8-h3=3000 h8-h5=3000 h8-h6=3000 h8-h7=3000 "
         "h8-f8=3975 h8-g8=3975 e7-c6=3987 c8-c6=3992 b8-b6=3994 e7-f5=3997 "
         "c8-c7=3997 b8-b7=3997 e7-g8=4002 e8-f7=4034 e8-d7=4034 e8-d8=4034 "
         "e8-f8=4037 e7-g6=6985 e7-d5=7042 h8-h1=12970 g7-f5=12995 g7-e6=12995 "
         "g7-h5=13010"},
        {"10 pieces, white",
         randomArmies(54, 5),
         {3, 3, 4},
         "h2-f3=-8990 a2-a3=-8990 a2-a4=-8990 e2-c3=-8995 e2-f4=-8995 e2-d4=-9010 "
         "e2-c1=-9032 h2-g4=-9980 e2-g1=-9980 h1-f1=-9995 e1-d2=-9995 e2-g3=-9995 "
         "e1-f1=-10017 h2-f1=-10017 h1-g1=-10027 e1-d1=-10032"},
        {"10 pieces, white, a long list",
         randomArmies(64, 5),
         {3, 3, 4},
         "b2-e5=11020 b2-b5=7988 e2-f1=7977 e2-b5=7975 e1-d1=4968 d2-c2=4968 "
         "d2-d3=4968 a1-b3=4948 a1-c2=4943 b2-c2=4943 b2-f6=4943 b2-b7=4943 "
         "b2-a3=4943 e2-d1=4895 d2-d8=3037 d2-d5=3005 b2-c1=2995 b2-b1=2995 "
         "b2-a2=2995 b2-b4=2995 b2-b3=2995 d2-d4=2963 b2-d4=2035 b2-g7=-1000 "
         "b2-b8=-1000 d2-d1=-1004 b2-b6=-1005 b2-h8=-1010 b2-c3=-1012 e2-f3=-1015 "
         "e2-c4=-1015 e2-d3=-1015 e2-g4=-1017 e2-a6=-1017 e2-h5=-1022 d2-d7=-1022 "
         "d2-d6=-1022 e1-f1=-2147483648"},
        {"8 pieces, white",
         randomArmies(59, 4),
         {2, 3, 3},
         "g2-g6=4955 g2-g7=4918 g2-h1=3027 g2-g1=3027 g2-c6=3027 g2-h2=2960 "
         "g2-g5=2960 g2-a8=2960 g2-g3=2935 g2-d5=2935 g2-e4=-8 c2-c4=-53 "
         "c2-c3=-53 e2-e4=-58 e2-e3=-60 e1-d1=-105 e1-d2=-105 g2-f3=-4030 "
         "g2-f1=-4082 g2-f2=-4082 g2-g8=-6055 g2-h3=-9048 g2-g4=-9048 g2-b7=-9060"},
    };
    for (const Case& c : cases) {
        cgEngine engine;
        engine.positionCache = true;
        engine.SearchDepthWeak = c.depths.weak;
        engine.SearchDepthStrong = c.depths.strong;
        engine.SearchDepthEndGame = c.depths.endGame;
        const Delivery d = searchNow(engine, c.board, c.board.whiteTurnToMove());
        ASSERT_TRUE(d.delivered) << c.name;
        EXPECT_EQ(bestFirst(engine.Moves), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace askew
