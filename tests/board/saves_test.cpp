// Unfinished games kept in the save store and games passed through the clipboard: leaving
// and resuming every mode, the engine picking up a saved search, old and malformed texts.

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "rules/notation.h"
#include "tests/board/board_fixture.h"
#include "tests/support/log_capture.h"

namespace askew::testing {
namespace {

class SavesTest : public BoardFixture {
  protected:
    // White plays by touch; captures first, so the scores move.
    void playWhiteByTouch() {
        MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
        ASSERT_FALSE(moves.empty());
        const cgMove* pick = &moves[0];
        for (const cgMove& m : moves)
            if (m.capturedType != 0 || board()._abstractBoard.squares()[m.to] != 0) pick = &m;
        drag(numToPlace(pick->from), numToPlace(pick->to));
    }

    // A record of the board with its moves and the given trailing fields.
    static std::string recordOf(const cgBoard& b, const std::string& tail) {
        cgNotation n(&b);
        return n.writeFullNotation() + "|" + std::to_string(b.seed) + "|" +
               std::to_string(b.targetForGeneration) + tail;
    }

    std::array<int8_t, 64> squares() { return board()._abstractBoard.squares(); }
};

// What the game publishes with a score: its journal, which the referee replays to the same
// scores, with every black move the engine's, also after the game was left and resumed.
TEST_F(SavesTest, TheJournalOfAGameWithAnUndoVerifiesAndSurvivesALeave) {
    startMode("daily");
    const int32_t seed = board()._abstractBoard.seed;
    const int32_t target = board()._abstractBoard.targetForGeneration;
    for (int round = 0; round < 4; ++round) {
        playWhiteByTouch();
        ASSERT_TRUE(waitForEngine());
        if (round == 1) board().undo();
    }
    const Journal journal = board().journal();
    EXPECT_EQ(std::count_if(journal.entries().begin(), journal.entries().end(),
                            [](const JournalEntry& e) { return e.takeBack; }),
              2);
    RefereeReport r = referee("daily", seed, target, journal);
    ASSERT_TRUE(r.legal) << r.problem;
    EXPECT_TRUE(r.blackMovesAreEngines) << r.strayBlackMove;
    EXPECT_EQ(r.scores.moveScore, board().moveScore);
    EXPECT_EQ(r.scores.moveScore, 4);
    EXPECT_EQ(r.scores.materialScore, board().materialScore);

    board().saveProgress();
    build();
    startMode("daily");
    EXPECT_EQ(board().journal().text(), journal.text());
    EXPECT_EQ(board().moveScore, 4);
    // A stored journal that does not replay to the stored moves is not taken: the moves are.
    std::string text = save->GetString("daily", "");
    save->SetString("daily", text.substr(0, text.rfind('|')) + "|e2-e4 < ");
    save->SaveAsync();
    build();
    startMode("daily");
    EXPECT_EQ(board().journal().text(), journalOf(board()._abstractBoard).text());
}

TEST_F(SavesTest, LeavingAndResumingRestoresTheGameInEveryMode) {
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        build();
        startMode(mode);
        const bool versus = std::string(mode) == "versus";
        for (int round = 0; round < 2; ++round) {
            playWhiteByTouch();
            if (versus) {
                // Black plays by touch too.
                MoveList black = board()._abstractBoard.findStrictLegalMoves(false);
                ASSERT_FALSE(black.empty());
                drag(numToPlace(black[0].from), numToPlace(black[0].to));
            } else {
                ASSERT_TRUE(waitForEngine());
            }
        }
        ASSERT_TRUE(board().whiteTurnToMove);
        auto before = squares();
        int32_t moves = board().moveScore, material = board().materialScore;
        cgMove last = board()._abstractBoard.moves.back();
        std::size_t history = board()._abstractBoard.moves.size();
        // Leaving the game saves it; the next run of the app resumes it.
        board().saveProgress();
        build();
        startMode(mode);
        EXPECT_EQ(squares(), before);
        EXPECT_EQ(board()._abstractBoard.moves.size(), history);
        EXPECT_EQ(board().moveScore, moves);
        EXPECT_EQ(board().materialScore, material);
        EXPECT_EQ(board().undoAvailable, true);
        if (!versus) {
            auto* undo = board().undoButton->get<BoxCollider>();
            EXPECT_TRUE(undo->enabled());
        }
        // The marker of the last capture is back exactly when the last move captured.
        EXPECT_EQ(board().takenReferencePiece->shown(), last.capturedType != 0);
        // Black moved last: its path is drawn in the recent-move colour.
        cgSquareScript* from = board()._getSquare(numToPlace(last.from));
        EXPECT_EQ(from->shownColor(), from->recentMoveColor);
        EXPECT_FALSE(board().engine().searching());
    }
}

// Every move is stored as it is made, so a game ended without a pause or quit (a closed
// browser tab, a killed app) resumes at its last move.
TEST_F(SavesTest, EachMoveIsStoredWithoutLeavingTheGame) {
    for (const char* mode : {"freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        build();
        startMode(mode);
        playWhiteByTouch();
        auto afterWhite = squares();
        build();
        startMode(mode);
        EXPECT_EQ(squares(), afterWhite);
        if (std::string(mode) == "versus") continue;
        ASSERT_TRUE(waitForEngine());
        auto afterReply = squares();
        ASSERT_NE(afterReply, afterWhite);
        build();
        startMode(mode);
        EXPECT_EQ(squares(), afterReply);
    }
}

// An undo is stored as it is made: a restart brings back neither the moves taken back nor
// the one undo a ranked game allows.
TEST_F(SavesTest, AnUndoIsStoredAtOnce) {
    startMode("ranked");
    auto start = squares();
    playWhiteByTouch();
    ASSERT_TRUE(waitForEngine());
    ASSERT_TRUE(board().undoAvailable);
    board().undo();
    ASSERT_EQ(squares(), start);
    build();
    startMode("ranked");
    EXPECT_EQ(squares(), start);
    EXPECT_FALSE(board().undoAvailable);
}

TEST_F(SavesTest, ResumedCheckAndUndoFlagFromTheRecord) {
    startMode("ranked");
    // Black plays on a copy until white stands in check (white plays its first quiet move).
    cgBoard b = board()._abstractBoard;
    bool checked = false;
    for (int ply = 0; ply < 120 && !checked; ++ply) {
        MoveList ms = b.findStrictLegalMoves(b.whiteTurnToMove());
        if (ms.empty()) break;
        cgMove m = ms[0];
        if (!b.whiteTurnToMove()) {
            for (const cgMove& c : ms) {
                cgBoard t = b;
                cgMove cc = c;
                t.move(cc);
                if (t.isChecked(true) && !t.findStrictLegalMoves(true).empty()) m = c;
            }
        }
        b.move(m);
        checked = b.whiteTurnToMove() && b.isChecked(true);
    }
    ASSERT_TRUE(checked) << "no check in this game";
    save->SetString("ranked", recordOf(b, "|4|3|False"));
    save->SaveAsync();
    build();
    startMode("ranked");
    EXPECT_EQ(squares(), b.squares());
    EXPECT_EQ(board().moveScore, 4);
    EXPECT_EQ(board().materialScore, 3);
    EXPECT_FALSE(board().undoAvailable);
    EXPECT_FALSE(board().undoButton->get<BoxCollider>()->enabled());
    int kingAt = -1;
    for (int i = 0; i < 64; ++i)
        if (b.squares()[static_cast<std::size_t>(i)] == 6) kingAt = i;
    EXPECT_TRUE(board()._getSquare(numToPlace(kingAt))->checkedNow);
}

TEST_F(SavesTest, BlackToMoveResumesTheEngineUnlessVersusOrAFinishedDaily) {
    struct Case {
        const char* mode;
        bool dailyOver;
        bool searches;
    };
    for (Case c : {Case{"ranked", false, true}, Case{"weekly", false, true},
                   Case{"versus", false, false}, Case{"daily", true, false}}) {
        SCOPED_TRACE(c.mode);
        build();
        startMode(c.mode);
        playWhiteByTouch();
        ASSERT_FALSE(board().whiteTurnToMove);
        // Saved while the engine was thinking.
        board().saveProgress();
        if (c.dailyOver) save->SetInt("dailyBoardGameOvered", 1);
        save->SaveAsync();
        build();
        startMode(c.mode);
        ASSERT_FALSE(board().whiteTurnToMove);
        EXPECT_EQ(board().engine().searching(), c.searches);
        if (c.searches) {
            EXPECT_TRUE(waitForEngine());
            EXPECT_TRUE(board().whiteTurnToMove);
        }
    }
}

TEST_F(SavesTest, ShortRecordsLoadWithZeroScoresAndUndoAvailable) {
    startMode("ranked");
    cgBoard start = board()._abstractBoard;
    playWhiteByTouch();
    ASSERT_TRUE(waitForEngine());
    cgBoard played = board()._abstractBoard;
    // Written before the score fields existed.
    save->SetString("ranked", recordOf(played, ""));
    save->SaveAsync();
    build();
    startMode("ranked");
    EXPECT_EQ(squares(), played.squares());
    EXPECT_EQ(board().moveScore, 0);
    EXPECT_EQ(board().materialScore, 0);
    EXPECT_TRUE(board().undoAvailable);
    EXPECT_TRUE(board().undoButton->get<BoxCollider>()->enabled());
    // No moves: the starting armies with white to move, nothing to take back.
    save->SetString("ranked", recordOf(start, ""));
    save->SaveAsync();
    build();
    startMode("ranked");
    EXPECT_EQ(squares(), start.squares());
    EXPECT_TRUE(board().whiteTurnToMove);
    EXPECT_FALSE(board().undoButton->get<BoxCollider>()->enabled());
}

TEST_F(SavesTest, FreeplayRestoresTheDifficultyOfItsBoard) {
    save->SetInt("highscoreSpread", 40);
    startMode("freeplay");
    board().context().difficulty->setDifficultyInt(30);
    board().ResetBoard();
    ASSERT_EQ(board()._abstractBoard.targetForGeneration, 30);
    auto before = squares();
    board().saveProgress();
    board().context().difficulty->setDifficultyInt(10);
    board().startMode("freeplay");
    EXPECT_EQ(board().context().difficulty->curDifficulty(), 30);
    EXPECT_EQ(squares(), before);
}

TEST_F(SavesTest, NothingIsStoredWhileTheGameOverPanelShows) {
    startMode("ranked");
    board().Surrender();
    ASSERT_TRUE(board().gameOverManager->showing);
    EXPECT_FALSE(board().saveExists("ranked"));
    board().saveProgress();
    EXPECT_FALSE(board().saveExists("ranked"));
    // The test slot stores and restores whatever is on the board.
    board().saveTest();
    EXPECT_TRUE(board().saveExists("test"));
    board().clearSave("test");
    EXPECT_FALSE(board().saveExists("test"));
}

// The clipboard: a game copied and pasted again comes back whole, castling and en passant
// included; bad texts leave the game exactly as it was.
class ClipboardTest : public SavesTest {
  protected:
    // A game of this seed's armies with a castling and an en-passant capture, or nothing.
    // How much a move helps towards a castling and a passing capture: the special moves
    // themselves, pawns that stop beside an enemy pawn, back-rank pieces making room; calm
    // moves before captures.
    static int promise(const cgBoard& b, const cgMove& m) {
        if (m.isCastling() || m.isEnPassant()) return 1000;
        int8_t code = b.squares()[m.from];
        int score = b.squares()[m.to] != 0 ? -50 : 0;
        auto enemyPawnAt = [&](int sq) {
            return sq >= 0 && sq < 64 && b.squares()[static_cast<std::size_t>(sq)] == -code;
        };
        if (code == 1 || code == -1) {
            int row = m.to / 8, file = m.to % 8;
            bool beside =
                (file > 0 && enemyPawnAt(m.to - 1)) || (file < 7 && enemyPawnAt(m.to + 1));
            // A double step beside an enemy pawn offers the capture; getting a pawn to the
            // passing rank prepares one.
            if (beside && (m.to + 16 == m.from || m.from + 16 == m.to)) score += 400;
            if ((code == 1 && row == 3) || (code == -1 && row == 4)) score += 150;
            if ((code == 1 && row == 4) || (code == -1 && row == 3)) score += 60;
        } else if (code != 6 && code != -6 && code != 2 && code != -2) {
            int row = m.from / 8;
            if ((code > 0 && row == 7) || (code < 0 && row == 0)) score += 80;
        }
        return score;
    }

    // A game of these armies with a castling and an en-passant capture, or nothing.
    static std::optional<cgBoard> specialGame(cgBoard b, uint32_t seed) {
        std::mt19937 rng(seed);
        bool castled = false, passant = false;
        for (int ply = 0; ply < 200 && !(castled && passant && b.whiteTurnToMove()); ++ply) {
            MoveList ms = b.findStrictLegalMoves(b.whiteTurnToMove());
            if (ms.empty()) return std::nullopt;
            const cgMove* pick = nullptr;
            int best = 0;
            for (const cgMove& m : ms) {
                int score = promise(b, m) + static_cast<int>(rng() % 40);
                if ((m.isCastling() && castled) || (m.isEnPassant() && passant)) score -= 1000;
                if (pick == nullptr || score > best) {
                    pick = &m;
                    best = score;
                }
            }
            cgMove m = *pick;
            castled |= m.isCastling();
            passant |= m.isEnPassant();
            b.move(m);
        }
        if (castled && passant && b.whiteTurnToMove()) return b;
        return std::nullopt;
    }
};

TEST_F(ClipboardTest, CopyThenPasteReproducesAGameWithCastlingAndEnPassant) {
    save->SetInt("highscoreSpread", 60);
    startMode("freeplay");
    std::optional<cgBoard> game;
    for (int32_t target = 40; target <= 60 && !game; target += 5) {
        board().context().difficulty->setDifficultyInt(target);
        for (uint32_t attempt = 0; attempt < 40 && !game; ++attempt) {
            // Fresh seeds come from the clock.
            clock.set(LocalDateTime{2026, 12, 22, 12, static_cast<int32_t>(attempt),
                                    static_cast<int32_t>(target), 0});
            board().ResetBoard();
            game = specialGame(board()._abstractBoard, attempt);
        }
    }
    ASSERT_TRUE(game) << "no game with both a castling and an en passant found";
    board().engine().cancel();
    setPosition(*game);
    board().moveScore = 7;
    board()._copyGameToClipboard();
    const std::string copied = h().device().clipboard;
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '|'), 4);

    board().ResetBoard();
    ASSERT_NE(squares(), game->squares());
    // Control and V in either order.
    h().scene().input().keyPress(KeyCtrl);
    h().pressKey('v');
    h().scene().input().keyRelease(KeyCtrl);
    h().step();
    EXPECT_EQ(squares(), game->squares());
    ASSERT_EQ(board()._abstractBoard.moves.size(), game->moves.size());
    bool castled = false, passant = false;
    for (const cgMove& m : board()._abstractBoard.moves) {
        castled |= m.isCastling();
        passant |= m.isEnPassant();
    }
    EXPECT_TRUE(castled);
    EXPECT_TRUE(passant);
    EXPECT_EQ(board().whiteTurnToMove, game->whiteTurnToMove());
    // Copying the pasted game gives the same moves, seed and target back.
    board()._copyGameToClipboard();
    auto head = [](const std::string& t) { return t.substr(0, t.rfind('|', t.rfind('|') - 1)); };
    EXPECT_EQ(head(h().device().clipboard), head(copied));
}

std::vector<std::string> malformedTexts(const std::string& good) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::string seedTarget = good.substr(good.find('|'));
    return {
        "",
        "|",
        "e2-e4",
        "e2-e4|20261222",
        "|x|50",
        "|20261222|",
        "|1.5|50",
        "|99999999999999999999|50",
        "| 12|50",
        "zz-zz" + seedTarget,
        "a1-a1 " + seedTarget,
        "h8-a1" + seedTarget,
        good.substr(0, good.find('|')) + "e1-e8 " + seedTarget,
        bytes,
        bytes + seedTarget,
        std::string(3000000, '|'),
        std::string(100000, 'e') + seedTarget,
    };
}

TEST_F(ClipboardTest, MalformedPastedTextsLeaveTheGameAsItWas) {
    startMode("ranked");
    playWhiteByTouch();
    ASSERT_TRUE(waitForEngine());
    const std::string game = board().boardRecordText(true);
    const auto before = squares();
    for (const std::string& text : malformedTexts(board().boardRecordText(false))) {
        SCOPED_TRACE(text.substr(0, 40));
        h().device().clipboard = text;
        EXPECT_FALSE(board()._pasteGameFromClipboard());
        EXPECT_EQ(board().boardRecordText(true), game);
        EXPECT_EQ(squares(), before);
    }
    // Ctrl+V says on screen that the paste changed nothing.
    h().device().clipboard = "not a game";
    h().pressShortcut('v');
    EXPECT_EQ(*h().textOf("boardNotice"), cgChessBoardScript::kNotAGameNote);
}

TEST_F(SavesTest, MalformedStoredTextsStartAFreshGameOfTheMode) {
    startMode("weekly");
    playWhiteByTouch();
    ASSERT_TRUE(waitForEngine());
    const std::string good = board().boardRecordText(false);
    for (const std::string& text : malformedTexts(good)) {
        SCOPED_TRACE(text.substr(0, 40));
        save->SetString("weekly", text);
        board().startMode("weekly");
        EXPECT_TRUE(board()._abstractBoard.moves.empty());
        EXPECT_EQ(board()._abstractBoard.seed, board().myRandom().getWeeklySeed(0));
        EXPECT_EQ(board().moveScore, 0);
    }
    // A good record of last week is stale: also a fresh board, of this week.
    clock.set(LocalDateTime{2026, 12, 29, 12, 0, 0, 0});
    save->SetString("weekly", good);
    board().startMode("weekly");
    EXPECT_TRUE(board()._abstractBoard.moves.empty());
    EXPECT_EQ(board()._abstractBoard.seed, board().myRandom().getWeeklySeed(0));
}

// A stored board that does not replay is not simply dropped: its text is kept beside the
// save file, with a warning, before a fresh board takes its key.
TEST_F(SavesTest, ARejectedStoredBoardIsKeptBesideTheSave) {
    startMode("weekly");
    playWhiteByTouch();
    ASSERT_TRUE(waitForEngine());
    const std::string good = board().boardRecordText(true);
    const std::string bad = good.substr(0, good.find('|')) + "e1-e8 " + good.substr(good.find('|'));
    save->SetString("weekly", bad);
    LogCapture log;
    board().startMode("weekly");
    EXPECT_TRUE(board()._abstractBoard.moves.empty()) << "a fresh board";
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(dataDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("SaveData.sav.rejected-weekly-", 0) != 0) continue;
        std::ostringstream text;
        text << std::ifstream(e.path(), std::ios::binary).rdbuf();
        kept.push_back(text.str());
    }
    EXPECT_EQ(kept, std::vector<std::string>{bad});
    EXPECT_TRUE(log.hasPrefix("Stored \"weekly\" rejected (move ", LogLevel::Warning));
}

}  // namespace
}  // namespace askew::testing
