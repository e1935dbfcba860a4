// What an ended game is worth in its mode, the game-over panel's text, and the info line.

#include <algorithm>
#include <cstdint>
#include <string>

#include "board/chess_board.h"
#include "board/game_over.h"
#include "persistence/save_data.h"
#include "progression/game_records.h"
#include "platform/log.h"
#include "referee/referee.h"

namespace askew {

namespace {
// The panel and info line of a pasted board its mode does not score.
const char* kNotScoredLine = "pasted board: not scored";

// Any code other than 0 and 1 reads as a victory here, whereas handleGameOver counts a win only
// for exactly 2.
std::string firstLine(int32_t result) {
    return result == 0 ? "Surrendered :(" : (result == 1 ? "Defeat :(" : "Victory!");
}
}  // namespace

// The bounds rise and the first match wins, so each test needs just an upper limit: 14 takes the
// first tag, 15 the second, and a negative rank also lands in the first. The last bound is
// inclusive, so 124 still has its own tag and 125 shares the final one with everything above it. A
// non-empty altText replaces the number while the rank still picks the colour, and the closing tag
// lets callers append uncoloured text.
std::string cgChessBoardScript::getRankColor(int32_t rank, const std::string& altText) {
    const char* tag;
    if (rank < 15)
        tag = "<#93b878>";
    else if (rank < 25)
        tag = "<#78b892>";
    else if (rank < 35)
        tag = "<#78b8a7>";
    else if (rank < 45)
        tag = "<#789fb8>";
    else if (rank < 55)
        tag = "<#4b8bcc>";
    else if (rank < 65)
        tag = "<#7260fc>";
    else if (rank < 75)
        tag = "<#a264ff>";
    else if (rank < 85)
        tag = "<#eb6bfe>";
    else if (rank < 95)
        tag = "<#fc65be>";
    else if (rank < 105)
        tag = "<#fe5351>";
    else if (rank <= 124)
        tag = "<#fe7a51>";
    else
        tag = "<#ffba00>";
    return std::string(tag) + (altText.empty() ? std::to_string(rank) : altText) + "</color>";
}

// Stops the engine and undo first, then updates the mode's stored progress while it builds the
// panel text, and opens the panel last. In that text ^ stands before each further line and ~
// before the sentence meant for sharing.
void cgChessBoardScript::handleGameOver(int32_t result) {
    _engine.cancel();
    undoAvailable = false;
    setUndoEnabled(false);
    // Panel, button and collider are all optional, so a board without them still gets its result
    // stored.
    if (gameOverManager && gameOverManager->button) {
        if (auto* c = gameOverManager->button->gameObject().get<BoxCollider>())
            c->setEnabled(false);
    }
    const std::string mode = modeNameText();
    SaveData& s = save();
    ChallengeHooks& ch = *ctx_.challenges;
    const bool win = result == 2;
    // This test stands before clearSave and saveBoard, so a pasted board's end leaves the mode's
    // saved game alone. Freeplay and versus do not take this exit.
    if ((mode == "ranked" || mode == "daily" || mode == "weekly") && !boardCountsForMode()) {
        // Not the mode's own game (a pasted one): its end touches none of the mode's
        // progress, and nothing of it is published.
        if (gameOverManager)
            gameOverManager->show(firstLine(result) + "^" + kNotScoredLine, "Ok", result == 0);
        return;
    }
    if (mode != "daily") {
        clearSave(mode);
    } else {
        // The finished board stays stored, so the attempts blocker has the day's game under it.
        saveBoard(mode);
        if (ch.getDailyAttemptsRemaining() == 0) ch.updateDailyAttemptsRemaining();
    }
    if (facesShown()) setFaceText(result == 2 ? "d" : "f");
    recordEndedGame(s, {mode, result, moveScore, static_cast<int32_t>(boardSeconds_),
                        _abstractBoard.seed, _abstractBoard.targetForGeneration});

    std::string text, button;
    if (mode == "ranked") {
        int32_t r = s.GetInt("playerRank", 15);
        int32_t p = _abstractBoard.currentGameProxToSpread;
        int32_t n = rankAfter(r, p, win);
        // Widened before the subtraction so that the difference cannot overflow. A negative change
        // brings its own minus sign, which is why only the rising prefix ends in a plus: 15 to 18
        // shows +3, 15 to 13 shows -2. An unchanged rank shows +0 after a win and 0 after a loss.
        int64_t c = int64_t{n} - r;
        const std::string up = "^<#BBBBBB>Rank Change: </color><#94B77B>+";
        const std::string down = "^<#BBBBBB>Rank Change: </color><#AE2F3B>";
        if (win) {
            // The default lies far below ordinary ranks, so a first ranked win normally counts as
            // the highest. Equalling the old best is not enough, and a loss does not reach this
            // test even if the rank rises.
            int32_t b = s.GetInt("highscoreSpread", -999);
            text = "Victory!" + (c >= 0 ? up : down) + std::to_string(c) +
                   "^New Rank: " + std::to_string(n) + "~I reached rank " + std::to_string(n) +
                   " in Askew Chess!";
            if (n > b) {
                text += "^<#FFCC0D>Highest Rank Ever!";
                s.SetInt("highscoreSpread", n);
                ctx_.platform->reportScore("RankedModeHighscore", n);
            }
            button = "Yes!";
        } else {
            text = firstLine(result) + (c > 0 ? up : down) + std::to_string(c) +
                   "^New Rank: " + std::to_string(n);
            button = "Ok";
        }
        s.SetInt("playerRank", n);
        ctx_.highScores->publishRankedResult(_abstractBoard.seed, _abstractBoard.targetForGeneration,
                                             static_cast<int32_t>(c), journal_.text());
        // Another device's copy with an earlier ranked game takes this rank when merged.
        const int32_t now = rankedGameTimeNow();
        // The same time value goes into the save key and the rank record, so the two agree.
        s.SetInt(kRankedGameTimeKey, now);
        recordRank(s, now, n);
        s.SaveAsync();
    } else if (mode == "daily") {
        ch.setDailyTag();
        button = win ? "Yes!" : "Ok";
        if (!win) {
            text = firstLine(result) + "^No Score";
        } else {
            // Called before longestdailyStreak is read, so the unlock test below comes after this
            // win's own bookkeeping. The return value is kept for the record line.
            int32_t streak = ch.updateStreakWithWin();
            text = "Victory!^Moves Made: " + std::to_string(moveScore) + "~I won in " +
                   std::to_string(moveScore) + " moves on today's daily in Askew Chess! " +
                   myRandom_->getDayHashtag(currentlyLoadedSeed);
            // The stored flag lets this branch run once. The flag is set before the second streak
            // call, whose return value is dropped, and the unlock line takes the place of the
            // best-score and longest-streak lines for that game.
            if (s.GetInt("longestdailyStreak", 0) >= 7 &&
                s.GetInt("proStreakUnlockedDaily", 0) == 0) {
                s.SetInt("proStreakUnlockedDaily", 1);
                s.SaveAsync();
                ch.updateStreakWithWin();
                text += "^<#ED4857>Unlocked Daily Pro Streaks!</color>";
            } else {
                std::string user = ctx_.highScores->localUserName();
                // The old best has to be fetched before submitScore below. With an old best of 30,
                // a win in 24 moves earns the line; if the new score were already listed, the test
                // could become 24 < 24 and the line would be lost.
                int32_t best = ctx_.highScores->getBestScoreForName(
                    user, "daily", std::to_string(_abstractBoard.seed));
                if (best != -1 && moveScore < best) text += "^<#FFCC0D>Your Best Score Today!";
                if (streak != -1) {
                    text += "^<#FFCC0D>Longest Daily Win Streak Ever (" + std::to_string(streak) +
                            ")!~I'm on a " + std::to_string(streak) +
                            " day win streak on Askew Chess's Daily Boards!";
                }
            }
            // Each scored daily win is submitted, whether or not it beats the player's earlier
            // score.
            ctx_.highScores->submitScore(moveScore, ctx_.highScores->localUserName(), "daily",
                                         std::to_string(_abstractBoard.seed), sentJournal());
            log("[DailyScore] Submitting todays daily score " + std::to_string(moveScore));
            s.SetInt("dailyScore", moveScore);
            s.SetInt("dailySeed", myRandom_->getDailySeed(0));
            s.SaveAsync();
            // Fewer moves are better, and the large default makes a first daily win a best.
            if (moveScore < s.GetInt("bestDailyEver", 9999999)) {
                text += "^<#FFCC0D>Your Best Daily Score Ever!";
                s.SetInt("bestDailyEver", moveScore);
                s.SaveAsync();
            }
        }
    } else if (mode == "weekly") {
        button = "Try Again";
        if (!win) {
            text = firstLine(result) + "^No score";
        } else {
            int32_t streak = ch.updateStreakWithWin();
            text = "Victory!^Moves Made: " + std::to_string(moveScore) + "~I won in " +
                   std::to_string(moveScore) + " moves on this week's challenge in Askew Chess! " +
                   myRandom_->getWeekHashtag(currentlyLoadedSeed);
            // Remembers that the unlock flag changed, so that one save follows in either case: the
            // one for a new weekly best, or the separate one below when there is no new best.
            bool unlocked = false;
            if (s.GetInt("longestweeklyStreak", 0) >= 4 &&
                s.GetInt("proStreakUnlockedWeekly", 0) == 0) {
                s.SetInt("proStreakUnlockedWeekly", 1);
                unlocked = true;
                ch.updateStreakWithWin();
                text += "^<#ED4857>Unlocked Weekly Pro Streaks!</color>";
            } else {
                std::string user = ctx_.highScores->localUserName();
                int32_t best = ctx_.highScores->getBestScoreForName(
                    user, "weekly", std::to_string(_abstractBoard.seed));
                if (best != -1 && moveScore < best) text += "^<#FFCC0D>Your Best Score This Week!";
                if (streak != -1) {
                    text += "^<#FFCC0D>Longest Weekly Win Streak Ever (" + std::to_string(streak) +
                            ")!~I'm on a " + std::to_string(streak) +
                            " week win streak on Askew Chess's Weekly Challenge!";
                }
            }
            ctx_.highScores->submitScore(moveScore, ctx_.highScores->localUserName(), "weekly",
                                         std::to_string(_abstractBoard.seed), sentJournal());
            if (moveScore < s.GetInt("bestWeeklyEver", 9999999)) {
                text += "^<#FFCC0D>Your Best Weekly Score Ever!";
                s.SetInt("bestWeeklyEver", moveScore);
                s.SaveAsync();
            } else if (unlocked) {
                s.SaveAsync();
            }
        }
    } else if (mode == "freeplay") {
        s.GetInt("playerRank", 15);
        text = firstLine(result) +
               "^Board Rank: " + std::to_string(_abstractBoard.targetForGeneration);
        button = win ? "Yes!" : "Ok";
    } else {
        // Versus reads the same codes by side instead of by player: 0 is a draw, 1 a win for Black
        // and the rest a win for White.
        text = result == 0 ? "Draw" : (result == 1 ? "Black Wins!" : "White Wins!");
        button = "Ok";
    }
    // The records of a game whose mode stores nothing else.
    if (mode == "freeplay" || mode == "versus" || (mode == "weekly" && !win)) s.SaveAsync();
    // The date's tick and the rank change with the result: show them now, not at the next load.
    updateInfoText();
    if (gameOverManager) gameOverManager->show(text, button, result == 0);
}

// A journal that is too long yields an empty string, so the score is still submitted but goes
// without its moves.
std::string cgChessBoardScript::sentJournal() const {
    if (journal_.sendable()) return journal_.text();
    log("the game's journal is too long to send: its score cannot be checked");
    return "";
}

// Rebuilds the whole line from the save and the current board, so it can be called again after any
// change to them. Without a text object the scores button is left untouched too, but the streak
// text is still refreshed.
void cgChessBoardScript::updateInfoText() {
    if (infoText == nullptr) {
        ctx_.challenges->updateStreakText();
        return;
    }
    const std::string mode = modeNameText();
    SaveData& s = save();
    std::string t;
    float above = 3.115f;
    if (scoresButton) {
        // Ranked needs a platform sign-in for this button; daily and weekly show it regardless.
        bool shown =
            mode == "daily" || mode == "weekly" || (mode == "ranked" && ctx_.platform->signedIn());
        scoresButton->setActive(shown);
    }
    if (mode == "ranked") {
        t = "rank: " + getRankColor(s.GetInt("playerRank", 15), "") + "\n";
        if (pastedUnscored_) t += std::string("<size=70%>") + kNotScoredLine + "</size>";
    } else if (mode == "freeplay") {
        t = "rank: " + getRankColor(_abstractBoard.targetForGeneration, "");
    } else if (mode == "versus") {
        int32_t v = _abstractBoard.targetForGeneration;
        // A target of 50 is the balance point, and the distance from it is shown as one side's
        // advantage: 63 gives "black +13" and 38 gives "white +12". The colour still follows the
        // full target value.
        std::string a = v == 50 ? "even"
                                : (v > 50 ? "black +" + std::to_string(v - 50)
                                          : "white +" + std::to_string(50 - v));
        t = "board: " + getRankColor(v, a);
    } else if (mode == "daily" || mode == "weekly") {
        bool daily = mode == "daily";
        // The three-line daily and weekly text sits 0.1 higher than the text of the other modes.
        above = 3.215f;
        int32_t seed = daily ? myRandom_->getDailySeed(0) : myRandom_->getWeeklySeed(0);
        // A pasted board is not today's (or this week's): it says so in place of the date,
        // which keeps the line short of the controls at its right.
        t = std::string(daily ? "<size=70%>" : "<size=75%>") +
            (pastedUnscored_ ? std::string(kNotScoredLine)
                             : (daily ? myRandom_->getDayTitle(0) : myRandom_->getWeekTitle(0)));
        if (pastedUnscored_) {
            // Tested before the ticks, so a pasted board shows none even if the current challenge
            // has been won. The second tick is nested in the first: it needs both stored seeds to
            // match the current one.
            t += "</size>\n";
        } else if (s.GetInt(daily ? "dailyStreakLastWin" : "weeklyStreakLastWin", -1) == seed) {
            t += "<b><#93B878> √</color>";
            if (s.GetInt(daily ? "dailyProStreakLastWin" : "weeklyProStreakLastWin", -1) == seed)
                t += "<#ED4857>√</color>";
            t += "</b></size>\n";
        } else {
            t += "</size>\n";
        }
        // Daily and weekly show the board's current spread as its rank, where freeplay and versus
        // use the generation target.
        t += "rank: " + getRankColor(_abstractBoard.currentGameSpread, "") + "\n" +
             "moves: " + std::to_string(moveScore);
    }
    infoText->text = t;
    infoText->transform().localPosition.y = above;
    ctx_.challenges->updateStreakText();
}

}  // namespace askew
