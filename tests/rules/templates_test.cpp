/*
 * Pins down the square numbering, the per-square move lists and the shared table of move sets
 * built on them. Squares run from a8 = 0 to h1 = 63, and negative numbers in a list are markers,
 * not squares.
 */
#include <gtest/gtest.h>

#include "rules/board.h"
#include "rules/tables.h"

namespace askew {
namespace {

// A name that is not matched exactly gives 0, the same as a8, so the result alone cannot tell the
// two apart.
TEST(SquareNames, IndexFromCellName) {
    const std::pair<const char*, int> cases[] = {
        {"a8", 0}, {"h8", 7}, {"e8", 4}, {"a1", 56}, {"e1", 60}, {"h1", 63}, {"Out ouf bounds", 64},
        {"z9", 0}, {"E1", 0}, {"", 0},   {"e1 ", 0},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(cgGlobal::IndexFromCellName(name), index) << name;
    EXPECT_EQ(cgGlobal::SquareNames[0], "a8");
    EXPECT_EQ(cgGlobal::SquareNames[63], "h1");
}

using List = std::vector<int>;

TEST(Generator, SlidersKeepEmptyRayMarkers) {
    // Each of the four rays closes with -1, even one that leaves the board at once: 14 squares and
    // 4 markers from a1.
    EXPECT_EQ(cgMoveGenerator::EmulateRookAt(56),
              (List{48, 40, 32, 24, 16, 8, 0, -1, -1, 57, 58, 59, 60, 61, 62, 63, -1, -1}));
    const List corner = cgMoveGenerator::EmulateQueenAt(0);
    EXPECT_EQ(std::count(corner.begin(), corner.end(), -1), 8);
    EXPECT_EQ(corner.size(), 8u + 21u);  // three rays of seven squares
}

TEST(Generator, LeapersAndPawns) {
    EXPECT_EQ(cgMoveGenerator::EmulateKnightAt(57), (List{40, 42, 51}));
    EXPECT_EQ(cgMoveGenerator::EmulateKingAt(0), (List{1, 8, 9}));
    // Forward steps come first and captures follow -2; -1 appears only where a double step is
    // listed.
    const std::tuple<int, bool, List> pawns[] = {
        {52, true, {44, 36, -1, -2, 45, 43}},   // e2
        {12, false, {20, 28, -1, -2, 19, 21}},  // e7
        {48, true, {40, 32, -1, -2, 41}},       // a2
        {60, true, {52, 44, -1, -2, 53, 51}},   // e1: the back rank may step two
        {15, false, {23, 31, -1, -2, 22}},      // h7
        {36, true, {28, -2, 29, 27}},           // e4: no double step, no -1
    };
    for (const auto& [square, white, expected] : pawns)
        EXPECT_EQ(cgMoveGenerator::EmulatePawnAt(square, white), expected) << square;
}

TEST(Templates, DictionaryKeysAndWeights) {
    const auto& all = allHypotheticalMoves();
    // Seven sets for each of the 64 squares: types 1 to 6 and the black pawn, -1. A key is the
    // type followed directly by the square, so 560 is type 5 on square 60.
    EXPECT_EQ(all.size(), 448u);
    ASSERT_TRUE(all.count("560") && all.count("10") && all.count("-148"));
    EXPECT_EQ(all.at("560")->type, 5);
    EXPECT_EQ(all.at("560")->from, 60);
    EXPECT_EQ(all.at("-148")->type, -1);

    const cgMoveSet& knight = *all.at("357");
    ASSERT_EQ(knight.moves[1], 42);
    EXPECT_EQ(knight.positionalValues[1], 20);  // b1-c3: 15 - (-5)

    const cgMoveSet& queen = *all.at("559");
    // Values line up with moves by index, so markers have an entry too, and it is 0.
    for (std::size_t i = 0; i < queen.moves.size(); ++i)
        EXPECT_EQ(queen.positionalValues[i], queen.moves[i] < 0 ? 0 : -10);

    // Black code lookups share the white templates, except for the pawn.
    cgBoard board;
    // Addresses are compared, so the lookup must return the very same set, not an equal copy.
    EXPECT_EQ(&board._findMoveSetFor(-4, 10), all.at("410"));
    EXPECT_EQ(&board._findMoveSetFor(-1, 10), all.at("-110"));
}

}  // namespace
}  // namespace askew
