/*
 * Plays random games from random armies and checks that two ways of getting the same answer agree.
 * Taking a move back is held against snapshots, verifyLegality against the replies, the search's
 * lists against the ordered ones, and a board changed move by move against one set up afresh. The
 * seeds are fixed, so a failure comes back on the next run. Each test ends with minimum counts, so
 * it cannot pass without having met the cases it is meant for.
 */
#include <gtest/gtest.h>

#include <random>

#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew {
namespace {

// Every field that move followed by revert must give back (all but the two counters).
struct Snapshot {
    std::array<int8_t, 64> squares;
    // Only the length of the history is kept, so a changed entry inside it would not show here.
    std::size_t historySize;
    bool whiteHasCastled, blackHasCastled, whiteToMove;
    uint8_t counters[6];
    uint8_t remainingPieces;
    int32_t key;
    int32_t eval;

    explicit Snapshot(const cgBoard& b)
        : squares(b.squares()),
          historySize(b.moves.size()),
          whiteHasCastled(b.whiteHasCastled),
          blackHasCastled(b.blackHasCastled),
          whiteToMove(b.whiteTurnToMove()),
          counters{b._whiteARookMoves, b._whiteHRookMoves, b._blackARookMoves,
                   b._blackHRookMoves, b._whiteKingMoves,  b._blackKingMoves},
          remainingPieces(b.remainingPieces),
          key(b.getBoardKey()),
          eval(b.Evaluate()) {}

    // The counters need std::equal, because == on two built-in arrays compares their addresses and
    // not their contents.
    bool operator==(const Snapshot& o) const {
        return squares == o.squares && historySize == o.historySize &&
               whiteHasCastled == o.whiteHasCastled && blackHasCastled == o.blackHasCastled &&
               whiteToMove == o.whiteToMove && std::equal(counters, counters + 6, o.counters) &&
               remainingPieces == o.remainingPieces && key == o.key && eval == o.eval;
    }
};

// Counts from the squares alone, which makes it an independent check on the remainingPieces that
// the board keeps up to date itself.
int countPieces(const cgBoard& b) {
    int n = 0;
    for (int8_t c : b.squares()) n += c != 0;
    return n;
}

TEST(Property, MoveThenRevertRestoresEverything) {
    std::mt19937 rng(2026);
    int checkedMoves = 0;
    int castlings = 0;
    for (int game = 0; game < 60; ++game) {
        const auto codes = testing::randomArmies(rng);
        cgBoard board(codes);
        std::vector<Snapshot> line;
        for (int ply = 0; ply < 80; ++ply) {
            const bool white = board.whiteTurnToMove();
            MoveList list = board.findLegalMoves(white, false, false);
            // Try every move once here, then play a random one.
            const Snapshot before(board);
            // Each m is a copy, so playing it cannot alter the list from which the move to keep is
            // drawn later.
            for (cgMove m : list) {
                // A pass lands nothing and names no square to read.
                const int8_t landing = m.isPass() ? int8_t{0} : board.landingPiece(m);
                const int32_t termsAfter = board.castlingTermsAfter(m);
                // Asking for the landing piece and the castling terms must leave the board as it
                // was. Both are asked before the move is played and compared with the real board
                // after it.
                ASSERT_EQ(Snapshot(board), before);
                board.move(m);
                EXPECT_EQ(board.remainingPieces, countPieces(board));
                // What the search reads off a move without playing it.
                if (!m.isPass()) {
                    // The landing piece can differ from the piece that left: a promoting pawn
                    // arrives as another piece.
                    EXPECT_EQ(board.squares()[m.to], landing);
                }
                EXPECT_EQ(board.castlingTerms(), termsAfter) << testing::moveText(m);
                castlings += m.isCastling();
                board.revert();
                // This stops the test at once, since every later comparison would start from a
                // board that is already wrong.
                ASSERT_EQ(Snapshot(board), before) << "game " << game << " ply " << ply;
                ++checkedMoves;
            }
            // The remainder is taken by the list's size, so the draw relies on at least one entry
            // being there.
            cgMove chosen = list[static_cast<int>(rng() % list.size())];
            // The snapshot goes in before the move is played, so line holds one entry for each
            // move to take back. This stays true when the loop breaks on a taken king, because
            // that move has been both recorded and played.
            line.push_back(before);
            board.move(chosen);
            if (std::find(board.squares().begin(), board.squares().end(), 6) == board.squares().end() ||
                std::find(board.squares().begin(), board.squares().end(), -6) == board.squares().end())
                break;  // a king was taken: the approximate lists allow it
        }
        // Unwinding the whole game retraces every position.
        while (!line.empty()) {
            board.revert();
            // The last entry is the position before the latest move still on the board, so entries
            // and reverts run backwards in step.
            ASSERT_EQ(Snapshot(board), line.back()) << "unwinding game " << game;
            line.pop_back();
        }
        EXPECT_EQ(board.squares(), codes);
    }
    EXPECT_GT(checkedMoves, 10000);
    EXPECT_GT(castlings, 10);
}

// verifyLegality answers without playing the move; playing it and listing every reply, as the
// rule is written, must agree.
TEST(Property, VerifyLegalityAgreesWithPlayingEveryReply) {
    std::mt19937 rng(5);
    int kingMoves = 0, refused = 0;
    for (int game = 0; game < 60; ++game) {
        cgBoard board(testing::randomArmies(rng));
        for (int ply = 0; ply < 80; ++ply) {
            // Both colours are listed in every position, not just the side to move, so
            // verifyLegality is also asked about moves out of turn.
            for (bool white : {true, false}) {
                for (const cgMove& m : board.findLegalMoves(white, false, false)) {
                    bool expected = !m.isPass();
                    // Only king moves are put to the test of replies; any other listed move except
                    // a pass is expected to be legal. If a king steps to e2 and a rook on e5 can
                    // answer e5-e2, that reply's target equals m.to and the king's move is
                    // expected to be refused.
                    if (expected && (board.squares()[m.from] == 6 || board.squares()[m.from] == -6)) {
                        cgMove played = m;
                        board.move(played);
                        for (const cgMove& r : board.findLegalMoves(board.whiteTurnToMove(), true))
                            expected = expected && r.to != m.to;
                        // The move must be taken back before verifyLegality is called, as it
                        // judges a move that has not been played yet.
                        board.revert();
                        ++kingMoves;
                        refused += !expected;
                    }
                    ASSERT_EQ(board.verifyLegality(m), expected)
                        << "game " << game << " ply " << ply << " " << testing::moveText(m);
                }
            }
            MoveList list = board.findLegalMoves(board.whiteTurnToMove(), false, false);
            cgMove chosen = list[static_cast<int>(rng() % list.size())];
            board.move(chosen);
        }
    }
    EXPECT_GT(kingMoves, 2000);
    // Refused king moves are counted apart, since a verifyLegality that said yes to everything
    // would otherwise need only the first count.
    EXPECT_GT(refused, 100);
}

// The search walks the unordered lists by WeightOrder and starts with the captures alone: both
// must give exactly findLegalMoves' order, and the captures list exactly its leading captures.
TEST(Property, SearchListsAgreeWithTheOrderedLists) {
    std::mt19937 rng(77);
    // Takes a pair of iterators so that it serves a MoveList, a vector and the leading part of a
    // list. The text keeps the order, so moves of equal weight must also come out in the same
    // sequence.
    auto text = [](auto begin, auto end) {
        std::string out;
        for (auto m = begin; m != end; ++m) out += testing::moveText(*m) + " ";
        return out;
    };
    int withCaptures = 0;
    for (int game = 0; game < 40; ++game) {
        cgBoard board(testing::randomArmies(rng));
        for (int ply = 0; ply < 80; ++ply) {
            for (bool white : {true, false}) {
                for (bool strict : {false, true}) {
                    const MoveList ordered = strict ? board.findStrictLegalMoves(white)
                                                    : board.findLegalMoves(white, false, false);
                    MoveList unordered, captures;
                    board.findLegalMovesUnordered(white, strict, unordered);
                    board.findLegalCapturesUnordered(white, strict, captures);
                    std::vector<cgMove> walked, capturesWalked;
                    // walk hands over positions in the unordered list, not moves, so the callback
                    // looks each one up. It returns true each time because the whole list is
                    // wanted.
                    WeightOrder(unordered).walk([&](int i) {
                        walked.push_back(unordered[i]);
                        return true;
                    });
                    WeightOrder(captures).walk([&](int i) {
                        capturesWalked.push_back(captures[i]);
                        return true;
                    });
                    // Finds where the captures end: the first move weighing less than the check
                    // weight. If the first move is already below it, the leading part is empty and
                    // the captures list must be empty too.
                    const auto leading = std::find_if(ordered.begin(), ordered.end(), [](auto& m) {
                        return m.positionalVal < cgValueModifiers::AlphaBeta_Weight_Check;
                    });
                    ASSERT_EQ(text(walked.begin(), walked.end()),
                              text(ordered.begin(), ordered.end()))
                        << "game " << game << " ply " << ply;
                    ASSERT_EQ(text(capturesWalked.begin(), capturesWalked.end()),
                              text(ordered.begin(), leading))
                        << "game " << game << " ply " << ply << (strict ? " strict" : "");
                    // Two empty lists agree trivially, so only lists that hold a capture are
                    // counted.
                    withCaptures += !captures.empty();
                }
            }
            MoveList list = board.findLegalMoves(board.whiteTurnToMove(), false, false);
            cgMove chosen = list[static_cast<int>(rng() % list.size())];
            board.move(chosen);
        }
    }
    EXPECT_GT(withCaptures, 1000);
}

// The generator reads square sets that move and revert keep in step with the squares: along
// games with take-backs (castling, en passant and promotions among them) every list must be
// the one a board set up afresh from the same squares and state gives.
TEST(Property, ListsAfterMovesAndTakeBacksMatchAFreshBoard) {
    std::mt19937 rng(4242);
    // The constructor derives its square sets from the squares alone. The rest is copied because
    // squares do not tell whose turn it is, what was played last or whether a king or rook has
    // moved, and castling and en passant depend on that. A state field left out here could make
    // the lists differ although the played board is right.
    auto fresh = [](const cgBoard& b) {
        cgBoard f(b.squares());
        f.moves = b.moves;
        f._whiteTurnToMove = b._whiteTurnToMove;
        f.whiteHasCastled = b.whiteHasCastled;
        f.blackHasCastled = b.blackHasCastled;
        f._whiteARookMoves = b._whiteARookMoves;
        f._whiteHRookMoves = b._whiteHRookMoves;
        f._blackARookMoves = b._blackARookMoves;
        f._blackHRookMoves = b._blackHRookMoves;
        f._whiteKingMoves = b._whiteKingMoves;
        f._blackKingMoves = b._blackKingMoves;
        f.remainingPieces = b.remainingPieces;
        return f;
    };
    auto text = [](const MoveList& list) {
        std::string out;
        for (const cgMove& m : list) out += testing::moveText(m) + " ";
        return out;
    };
    int special = 0;
    for (int game = 0; game < 80; ++game) {
        cgBoard board(testing::randomArmies(rng));
        for (int ply = 0; ply < 150; ++ply) {
            cgBoard again = fresh(board);
            for (bool white : {true, false}) {
                MoveList got, want;
                board.findLegalMovesUnordered(white, true, got);
                again.findLegalMovesUnordered(white, true, want);
                // The lists are compared in the order they were generated, so the same moves in
                // another sequence also fail.
                ASSERT_EQ(text(got), text(want)) << "game " << game << " ply " << ply;
                // Captures are listed with the strict flag off and the full lists with it on, so
                // both settings are exercised.
                board.findLegalCapturesUnordered(white, false, got);
                again.findLegalCapturesUnordered(white, false, want);
                ASSERT_EQ(text(got), text(want)) << "game " << game << " ply " << ply;
            }
            // A castling, an en-passant capture or a promotion when there is one, and the
            // highest-weighted move half the time, so that the board clears and they come up.
            MoveList list = board.findLegalMoves(board.whiteTurnToMove(), false, false);
            // A landing piece unlike the one on the from square means a promotion. The pass is
            // ruled out first, since it has no square to look up.
            const auto isSpecial = [&](const cgMove& m) {
                return m.isCastling() || m.isEnPassant() ||
                       (!m.isPass() && board.landingPiece(m) != board.squares()[m.from]);
            };
            const auto found = std::find_if(list.begin(), list.end(), isSpecial);
            // The random number is drawn only when no special move was found; an odd one takes the
            // first move of the ordered list, an even one leads to a second draw over the whole
            // list.
            cgMove chosen = found != list.end() ? *found
                            : rng() % 2         ? list[0]
                                                : list[static_cast<int>(rng() % list.size())];
            special += found != list.end();
            board.move(chosen);
            // Runs at ply 4, 9, 14 and so on, so five moves are played for every two taken back.
            // The next round then lists from sets that revert has just rebuilt.
            if (ply % 5 == 4 && board.moves.size() > 2) {  // take two back and go on
                board.revert();
                board.revert();
            }
        }
    }
    EXPECT_GT(special, 20);
}

}  // namespace
}  // namespace askew
