// search: the engine's candidates and choice, on small positions and shallow depths.

#include <set>

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

// Sets all three depth options, so the searches stay small whichever one applies to a position.
// The largest value, 2, is the bound checked on each candidate's depth.
const std::vector<std::string> kShallow = {"--depth-weak",    "1", "--depth-strong", "2",
                                           "--depth-endgame", "2"};

using SearchCommand = ToolTest;

// Uses `moves --strict` as the reference: search must offer exactly those moves, ordered by val
// for the side to move, with best equal to the first. The positions cover both sides, a sparse
// board and a full one.
TEST_F(SearchCommand, CandidatesAreTheStrictMovesBestFirst) {
    const std::vector<std::vector<std::string>> positions = {
        {"4k3/8/8/8/8/8/4P3/4K3 w"},
        {"4k3/4p3/8/8/8/8/4P3/4K3 b"},
        {"start", "--moves", "e2-e4"},
    };
    for (const auto& position : positions) {
        SCOPED_TRACE(joined(position));
        std::vector<std::string> moves{"moves", "--strict"};
        moves.insert(moves.end(), position.begin(), position.end());
        const json strict = query(moves);
        std::set<std::string> legal;
        for (const json& m : strict.at("moves")) legal.insert(moveText(m));
        // Taken from the strict answer rather than from the arguments, since one position gets its
        // side from a replayed move.
        const bool white = strict.at("side") == "white";

        std::vector<std::string> search{"search"};
        search.insert(search.end(), position.begin(), position.end());
        search.insert(search.end(), kShallow.begin(), kShallow.end());
        const json d = query(search);

        const json& candidates = d.at("candidates");
        std::set<std::string> offered;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const json& c = candidates[i];
            SCOPED_TRACE(c.dump());
            // from, to, weight, val and depth.
            EXPECT_EQ(c.size(), 5u);
            EXPECT_TRUE(c.at("weight").is_number_integer());
            EXPECT_TRUE(c.at("val").is_number_integer());
            EXPECT_LE(c.at("depth").get<int>(), 2) << "depth options ignored";
            EXPECT_GE(c.at("depth").get<int>(), 0);
            // Scores are white's view: white takes the highest, black the lowest.
            if (i > 0) {
                const auto val = c.at("val").get<long long>();
                const auto before = candidates[i - 1].at("val").get<long long>();
                // Equal neighbours are allowed. For white 30, 30, 12 is in order; for black 12,
                // 30, 30 is.
                EXPECT_TRUE(white ? val <= before : val >= before)
                    << "out of order after " << before;
            }
            offered.insert(moveText(c));
        }
        EXPECT_EQ(offered, legal);
        // The set comparison above would hide a repeated move, so the plain list length is
        // compared too.
        EXPECT_EQ(candidates.size(), legal.size()) << "a move offered twice";
        ASSERT_TRUE(d.contains("best")) << d.dump();
        EXPECT_EQ(moveText(d.at("best")), moveText(candidates.at(0)));
        EXPECT_GT(d.at("nodes").get<long long>(), 0);
        EXPECT_GE(d.at("cache_hits").get<long long>(), 0);
        // Time differs from run to run, so only its type is checked.
        EXPECT_TRUE(d.at("ms").is_number());
    }
}

// With nothing to choose from, the command still succeeds and keeps its usual fields. Callers must
// look for best before reading it, because it is left out rather than set to null.
TEST_F(SearchCommand, NoLegalMoveMeansNoCandidatesAndNoBest) {
    const std::vector<std::vector<std::string>> positions = {
        {"start", "--moves", "f2-f3 e7-e5 g2-g4 d8-h4"},  // white is mated
        {"7k/8/6QK/8/8/8/8/8 b"},                         // black is stalemated
    };
    for (const auto& position : positions) {
        std::vector<std::string> args{"search"};
        args.insert(args.end(), position.begin(), position.end());
        args.insert(args.end(), kShallow.begin(), kShallow.end());
        SCOPED_TRACE(joined(args));
        const json d = query(args);
        EXPECT_TRUE(d.at("candidates").is_array());
        EXPECT_TRUE(d.at("candidates").empty());
        EXPECT_FALSE(d.contains("best")) << d.dump();
        // Zero nodes and zero cache hits show that no position was searched, not merely that the
        // result was dropped.
        EXPECT_EQ(d.at("nodes"), 0);
        EXPECT_EQ(d.at("cache_hits"), 0);
        EXPECT_TRUE(d.at("ms").is_number());
    }
}

}  // namespace
}  // namespace askew::test
