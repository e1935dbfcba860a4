// moves, eval, key and notation as other programs read them: one JSON object per call.

#include <set>

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

// Only the piece placement and the side letter are given. kStartCodes, "start" and no position at
// all must read as this same board, which EveryWayOfGivingAPositionReadsTheSameBoard checks
// through the key and the score.
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w";
// Sixty-four numbers in the order a FEN lists its squares, from a8 to h1: 16 for black's two
// ranks, 32 zeros, 16 for white's. Black pieces are negative, so "rnbq" is -2,-3,-4,-5 and a white
// pawn is 1. The list names no side to move; the tests expect white.
constexpr const char* kStartCodes =
    "-2,-3,-4,-5,-6,-4,-3,-2,-1,-1,-1,-1,-1,-1,-1,-1,"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
    "1,1,1,1,1,1,1,1,2,3,4,5,6,4,3,2";
// Four half-moves that leave white to move, in check and without a legal reply.
constexpr const char* kFoolsMate = "f2-f3 e7-e5 g2-g4 d8-h4";
// The queen on g6 covers g7, g8 and h7 but not h8 itself, so black is stuck without being in
// check.
constexpr const char* kStalemate = "7k/8/6QK/8/8/8/8/8 b";  // black king on h8, nowhere to go

using RulesCommands = ToolTest;

// Twenty is sixteen pawn moves plus four knight moves. The weight of 22 for e2-e4 equals the gap
// between the two eval scores pinned in EvalAndKeyGiveKnownNumbers: -10 at the start and 12 after
// the move.
TEST_F(RulesCommands, MovesAtTheStartListsTwentyWellFormedMovesBestWeightFirst) {
    const json d = query({"moves"});
    EXPECT_EQ(d.at("side"), "white");
    EXPECT_EQ(d.at("in_check"), false);
    const json& moves = d.at("moves");
    // An ASSERT, because moves[0] is read right after it and must exist.
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moveText(moves[0]), "e2-e4");
    EXPECT_EQ(moves[0].at("weight"), 22);

    std::set<std::string> seen;
    for (const json& m : moves) {
        SCOPED_TRACE(m.dump());
        // from, to, weight and kind, so a field added to the output fails here until the test is
        // updated.
        EXPECT_EQ(m.size(), 4u);
        EXPECT_TRUE(isSquareName(m.at("from")));
        EXPECT_TRUE(isSquareName(m.at("to")));
        EXPECT_TRUE(m.at("weight").is_number_integer());
        EXPECT_EQ(m.at("kind"), "simple");
        // insert reports false for a text already in the set. Together with the size check this
        // proves twenty different moves.
        EXPECT_TRUE(seen.insert(moveText(m)).second) << "listed twice";
        // Every weight is compared with the first entry's, which pins the maximum at the front but
        // not the order behind it.
        EXPECT_LE(m.at("weight").get<int>(), moves[0].at("weight").get<int>());
    }
}

// The side comes from the FEN letter, from the number of moves replayed, or from --side, which
// wins over the letter: kStartFen ends in "w", yet with --side black the list is black's.
TEST_F(RulesCommands, MovesAreForTheSideToMoveHoweverThePositionIsGiven) {
    struct Case {
        std::vector<std::string> args;
        const char* side;
        std::size_t count;
        const char* includes;  // a move only that side can make
    };
    // The counts tell similar positions apart. With white's pawn on e4 and black still at home,
    // white has 30 moves; once black has answered e7-e5 the push e4-e5 is blocked and 29 remain.
    // That last record also ends in a space, which must be accepted.
    const Case cases[] = {
        {{"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"}, "black", 20, "e7-e5"},
        {{"start", "--moves", "e2-e4"}, "black", 20, "e7-e5"},
        {{"--side", "black"}, "black", 20, "g8-f6"},
        {{kStartFen, "--side", "black"}, "black", 20, "b8-c6"},
        {{kStartCodes}, "white", 20, "e2-e4"},
        {{"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", "--side", "white"},
         "white",
         30,
         "f1-a6"},
        {{"start", "--moves", "e2-e4 e7-e5 "}, "white", 29, "d1-h5"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"moves"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        const json d = query(args);
        EXPECT_EQ(d.at("side"), c.side);
        EXPECT_EQ(d.at("moves").size(), c.count);
        bool found = false;
        for (const json& m : d.at("moves")) found = found || moveText(m) == c.includes;
        EXPECT_TRUE(found) << c.includes << " missing";
    }
}

// Each record that allows a special move is built to allow exactly one, so the kind can be checked
// both on that move and by counting all moves that are not "simple".
TEST_F(RulesCommands, CastlingAndEnPassantAreNamedByKind) {
    struct Case {
        const char* record;
        const char* move;
        const char* kind;  // nullptr: the move must not be offered at all
    };
    // Castling is written as the king's own step of two squares, and en passant as the pawn's step
    // to the square that was jumped over: after d7-d5 the pawn on e5 goes to d6. In the third
    // record a2-a3 is a waiting move that hands the turn to black.
    const Case cases[] = {
        {"e2-e4 e7-e5 g1-f3 b8-c6 f1-c4 g8-f6", "e1-g1", "castling"},
        {"d2-d4 d7-d5 b1-c3 b8-c6 c1-f4 c8-f5 d1-d2 d8-d7", "e1-c1", "castling"},
        {"e2-e4 e7-e5 g1-f3 g8-f6 f1-c4 f8-c5 a2-a3", "e8-g8", "castling"},
        {"e2-e4 a7-a6 e4-e5 d7-d5", "e5-d6", "en_passant"},
        {"a2-a3 e7-e5 a3-a4 e5-e4 d2-d4", "e4-d3", "en_passant"},
        // The chance passes once the other side has moved on.
        {"e2-e4 a7-a6 e4-e5 d7-d5 a2-a3 a6-a5", "e5-d6", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const json d = query({"moves", "--moves", c.record});
        int special = 0;
        // Points into d, so it must not be used beyond this pass of the loop.
        const json* match = nullptr;
        for (const json& m : d.at("moves")) {
            if (moveText(m) == c.move) match = &m;
            if (m.at("kind") != "simple") ++special;
        }
        // For a move that must be missing, no other special move may appear either, so the count
        // is 0 instead of 1.
        if (!c.kind) {
            EXPECT_EQ(match, nullptr) << c.move << " offered";
            EXPECT_EQ(special, 0);
            continue;
        }
        // Stops the whole test, later records included, since match is dereferenced next.
        ASSERT_NE(match, nullptr) << c.move << " missing";
        EXPECT_EQ(match->at("kind"), c.kind);
        EXPECT_EQ(special, 1) << "only " << c.move << " is special here";
    }
}

// Mate and stalemate both leave no legal move, and only in_check tells them apart. Without
// --strict the answer still holds one entry, whose from and to are both "pass"; with --strict the
// list is empty.
TEST_F(RulesCommands, NoLegalMoveIsAnEmptyStrictListAndAPassOtherwise) {
    struct Case {
        std::vector<std::string> position;
        const char* side;
        bool inCheck;
    };
    const Case cases[] = {
        {{"start", "--moves", kFoolsMate}, "white", true},
        {{kStalemate}, "black", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"moves"};
        args.insert(args.end(), c.position.begin(), c.position.end());
        SCOPED_TRACE(joined(args));

        const json loose = query(args);
        EXPECT_EQ(loose.at("side"), c.side);
        EXPECT_EQ(loose.at("in_check"), c.inCheck);
        ASSERT_EQ(loose.at("moves").size(), 1u);
        EXPECT_EQ(moveText(loose.at("moves")[0]), "pass-pass");

        // The same position is asked again with just this option added, so any difference in the
        // answer comes from --strict alone.
        args.push_back("--strict");
        const json strict = query(args);
        EXPECT_EQ(strict.at("side"), c.side);
        EXPECT_EQ(strict.at("in_check"), c.inCheck);
        // empty() is also true for a JSON null, so this line makes sure the field is still a list.
        EXPECT_TRUE(strict.at("moves").is_array());
        EXPECT_TRUE(strict.at("moves").empty());
    }
}

// Exact values are pinned, so any change to the scoring or to how keys are computed shows up here.
// Programs that store keys would notice such a change too.
TEST_F(RulesCommands, EvalAndKeyGiveKnownNumbers) {
    struct Case {
        std::vector<std::string> args;
        const char* field;
        long long value;
    };
    const Case cases[] = {
        {{"eval"}, "score", -10},
        {{"eval", "--moves", "e2-e4"}, "score", 12},
        {{"key"}, "key", 489886980},
        {{"key", "8/8/8/8/8/8/8/8 w"}, "key", 1595322684},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const json d = query(c.args);
        // The answer holds the asked field and nothing else; the dump shows what was added.
        EXPECT_EQ(d.size(), 1u) << d.dump();
        ASSERT_TRUE(d.contains(c.field)) << d.dump();
        EXPECT_EQ(d.at(c.field).get<long long>(), c.value);
    }
}

// Positions in one group are different spellings of one board and must agree on key and score.
// Groups are not compared with each other.
TEST_F(RulesCommands, EveryWayOfGivingAPositionReadsTheSameBoard) {
    // The empty list passes no position argument at all. The second group sets a replayed move
    // against a FEN of the result, so the side to move has to match as well.
    const std::vector<std::vector<std::string>> groups[] = {
        {{}, {"start"}, {kStartFen}, {kStartCodes}},
        {{"--moves", "e2-e4"}, {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"}},
    };
    for (const auto& group : groups) {
        // Equal values collapse in a set, so a size of 1 means that all spellings agreed.
        std::set<long long> keys;
        std::set<long long> scores;
        for (const auto& position : group) {
            SCOPED_TRACE(joined(position));
            std::vector<std::string> key{"key"}, eval{"eval"};
            key.insert(key.end(), position.begin(), position.end());
            eval.insert(eval.end(), position.begin(), position.end());
            keys.insert(query(key).at("key").get<long long>());
            scores.insert(query(eval).at("score").get<long long>());
        }
        EXPECT_EQ(keys.size(), 1u) << joined(group.front());
        EXPECT_EQ(scores.size(), 1u) << joined(group.front());
    }
}

// Reading and replaying are separate steps with separate results: moves and read_whole_text
// describe what was parsed, while coordinate, replayed and replay_problem describe how far it
// could be played.
TEST_F(RulesCommands, NotationReadsCoordinateAndAlgebraicRecords) {
    struct Case {
        const char* text;
        std::vector<std::string> moves;
        const char* coordinate;
        bool whole;
        const char* problem;  // nullptr: the record replays completely
    };
    // In the last case both moves are read, but the second finds e2 empty. So moves has two
    // entries, coordinate stops at "e2-e4 " and the problem names move 2. "garbage" yields no
    // moves and is not read whole, yet reports no replay problem, as there is nothing to replay.
    // Each move in coordinate is followed by a space, the last one included.
    const Case cases[] = {
        {"e2-e4 e7-e5 ", {"e2-e4", "e7-e5"}, "e2-e4 e7-e5 ", true, nullptr},
        {"1. e4 e5", {"e2-e4", "e7-e5"}, "e2-e4 e7-e5 ", true, nullptr},
        {"e4 e5", {"e2-e4", "e7-e5"}, "e2-e4 e7-e5 ", true, nullptr},
        {"1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O",
         {"e2-e4", "e7-e5", "g1-f3", "b8-c6", "f1-c4", "g8-f6", "e1-g1"},
         "e2-e4 e7-e5 g1-f3 b8-c6 f1-c4 g8-f6 e1-g1 ",
         true,
         nullptr},
        {"garbage", {}, "", false, nullptr},
        {"e2-e4 e2-e4 ", {"e2-e4", "e2-e4"}, "e2-e4 ", true, "move 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json d = query({"notation", c.text});
        std::vector<std::string> read;
        for (const json& m : d.at("moves")) {
            // Only from and to: a parsed move carries no weight or kind.
            EXPECT_EQ(m.size(), 2u) << m.dump();
            read.push_back(moveText(m));
        }
        EXPECT_EQ(read, c.moves);
        EXPECT_EQ(d.at("coordinate"), c.coordinate);
        EXPECT_EQ(d.at("read_whole_text"), c.whole);
        if (c.problem) {
            ASSERT_TRUE(d.contains("replay_problem")) << d.dump();
            EXPECT_NE(d.at("replay_problem").get<std::string>().find(c.problem), std::string::npos)
                << d.at("replay_problem");
            // A record with a problem must stop short of its end, while a good one replays as many
            // moves as were read.
            EXPECT_LT(d.at("replayed").get<std::size_t>(), c.moves.size());
        } else {
            EXPECT_FALSE(d.contains("replay_problem")) << d.dump();
            EXPECT_EQ(d.at("replayed").get<std::size_t>(), c.moves.size());
        }
    }
}

}  // namespace
}  // namespace askew::test
