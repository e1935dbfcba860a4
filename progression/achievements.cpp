/*
 * Works out what a finished game earns, then stores, announces and lists it.
 * achievementsEarnedBy() turns a game into ids; achieve() takes one id, saves it, queues a notice
 * and informs the platform and the leaderboard. The save decides what achieve() and renderPage()
 * treat as earned, while the achieved flags are a copy used for counting and submitting, so a save
 * changed elsewhere needs reloadFromSave(). A position in kAchievements doubles as notice number
 * and place in the panel, so reordering the table moves both.
 */
#include "progression/achievements.h"

#include <algorithm>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/challenges.h"

namespace askew {

// The platform ids are the achievements' names on our game-services account.
const std::array<AchievementDefinition, kAchievementCount> kAchievements = {{
    {"FIRSTOFMANY", "askew.achievement.first_of_many", "First of many",
     "Win your first ranked board"},
    {"DAYONE", "askew.achievement.day_one", "Day one", "Win your first daily board"},
    {"WEEKONE", "askew.achievement.week_one", "Week one", "Win your first weekly board"},
    {"EQUAL", "askew.achievement.even_footing", "Even footing", "Reach rank 50 in ranked mode"},
    {"STRONG", "askew.achievement.underdog", "Underdog", "Reach rank 75 in ranked mode"},
    {"STRONGEST", "askew.achievement.champion", "Champion",
     "Reach rank 100 in ranked mode (<#F7CF00E5>!</color>)"},
    {"WEEKSTRAIGHT", "askew.achievement.day_by_day", "Day by day", "Win 7 dailies in a row"},
    {"MONTHSTRAIGHT", "askew.achievement.lunatior", "Lunatior", "Win 4 weeklies in a row"},
    {"NOTIME15", "askew.achievement.no_time_to_waste", "No time to waste",
     "Win a game in 15 moves or less"},
    {"NOTIME5", "askew.achievement.no_time_at_all", "No time at all",
     "Win a game in 5 moves or less (<#F7CF00E5>!</color>)"},
    {"PAWN", "askew.achievement.rebel", "Rebel",
     "Checkmate the AI with a pawn (<#F7CF00E5>!</color>)"},
    {"KNIGHT", "askew.achievement.hero", "Hero", "Checkmate the AI with a knight"},
    {"BISHOP", "askew.achievement.crusader", "Crusader", "Checkmate the AI with a bishop"},
    {"ROOK", "askew.achievement.traitor", "Traitor", "Checkmate the AI with a rook"},
    {"QUEEN", "askew.achievement.regnant", "Regnant", "Checkmate the AI with a queen"},
    {"KING", "askew.achievement.usurper", "Usurper", "Checkmate the AI with your king"},
    {"FOOLSCHECK", "askew.achievement.fools_mate", "Fool's mate",
     "Win in two moves (<#F7CF00E5>!</color>)"},
    {"FOOLSCHECKED", "askew.achievement.fools_mated", "Fool's mated",
     "Lose in two moves (<#F7CF00E5>!</color>)"},
    {"CASTLED", "askew.achievement.wait_that_works_here", "Wait, that works here?",
     "Perform a castling move, not in freeplay"},
    {"ENPASSANTED", "askew.achievement.surprise", "Surprise!",
     "Capture a pawn en passant, not in freeplay (<#F7CF00E5>!</color>)"},
    {"PAWNPROMOTED", "askew.achievement.movin_on_up", "Movin' on up",
     "Promote a pawn, not in freeplay"},
    {"PERFECTION", "askew.achievement.perfection", "Perfection",
     "Win a game without losing a single piece (<#F7CF00E5>!</color>)"},
    {"LONGESTEVER", "askew.achievement.longest_game_ever", "Longest game ever recorded",
     "Play a game longer than 269 moves (<#F7CF00E5>!</color>)"},
    {"FULLYINFORMED", "askew.achievement.knowing_is_half", "Knowing is half the battle",
     "Read all the tutorials"},
}};

// achieve() doesn't get this far, as signedIn() is false here; checkAchievementsSubmitted() and
// SyncAchievementsToGPGS() do, since they don't ask.
void LoggingAchievementPlatform::unlockAchievement(const std::string& androidID) {
    log("[Achievements] unlock " + androidID);
}

void LoggingAchievementPlatform::showAchievementsUI() {
    log("[Achievements] show the platform's achievements");
}

namespace {
// Earned state is read and written under this key alone, so a changed prefix would leave stored
// achievements unfound.
std::string saveKey(std::string_view appleID) {
    return "achievement_" + std::string(appleID);
}
}  // namespace

AchievementInfo::AchievementInfo(const AchievementDefinition& def, SaveData& save)
    : name(def.name), desc(def.desc), appleID(def.appleID), androidID(def.androidID) {
    achieved = save.GetInt(saveKey(appleID), 0) != 0;
}

// Judges this game alone and may return ids earned before; achieve() ignores those. Rank and
// streaks come from the save, so this game's result counts only if it is stored there first.
std::vector<std::string> achievementsEarnedBy(const FinishedGame& g, SaveData& save) {
    std::vector<std::string> out;
    if (g.gameOverState < 2 || g.mode == "versus") return out;
    if (g.movesOnList >= 270) out.emplace_back("LONGESTEVER");
    if (g.blackToMove) {
        out.emplace_back("FIRSTOFMANY");
        if (g.deadWhitePieces == 0) out.emplace_back("PERFECTION");
        // The list holds both sides' moves, so a win on White's move n leaves 2n - 1 entries: 29
        // for 15 moves, 9 for 5, 3 for 2. The tests overlap, and a win in two moves earns all
        // three.
        if (g.movesOnList < 30) out.emplace_back("NOTIME15");
        if (g.movesOnList <= 9) out.emplace_back("NOTIME5");
        if (g.movesOnList <= 3) out.emplace_back("FOOLSCHECK");
        static const char* const byPiece[] = {nullptr,  "PAWN",  "ROOK", "KNIGHT",
                                              "BISHOP", "QUEEN", "KING"};
        // The table is indexed by piece code. The range test keeps out 0, whose nullptr can't
        // become a string, and Black's negative codes, which would read outside the table.
        if (g.onLastDestination >= 1 && g.onLastDestination <= 6)
            out.emplace_back(byPiece[g.onLastDestination]);
        if (g.mode == "ranked") {
            // The thresholds add up: a stored rank of 80 gives EQUAL and STRONG, but not
            // STRONGEST.
            int32_t rank = save.GetInt("playerRank", 15);
            if (rank >= 50) out.emplace_back("EQUAL");
            if (rank >= 75) out.emplace_back("STRONG");
            if (rank >= 100) out.emplace_back("STRONGEST");
        } else if (g.mode == "daily") {
            out.emplace_back("DAYONE");
            // Reads the longest streak, not the current one, so a streak since broken still earns
            // this at a later daily win.
            if (save.GetInt("longestdailyStreak", 0) >= 7) out.emplace_back("WEEKSTRAIGHT");
        } else if (g.mode == "weekly") {
            out.emplace_back("WEEKONE");
            if (save.GetInt("longestweeklyStreak", 0) >= 4) out.emplace_back("MONTHSTRAIGHT");
        }
    } else if (g.movesOnList <= 4) {
        // Black's second move is the fourth entry, hence 4 here against 3 for White's win.
        out.emplace_back("FOOLSCHECKED");
    }
    return out;
}

AchievementHandler* AchievementHandler::instance = nullptr;

AchievementHandler::AchievementHandler(SaveData& save, AchievementPlatform& platform,
                                       PlatformLeaderboardReporter& leaderboards)
    : save_(save), platform_(platform), leaderboards_(leaderboards) {
    achievements.reserve(kAchievements.size());
    for (const AchievementDefinition& def : kAchievements) achievements.emplace_back(def, save);
    instance = this;
    // The sign-in reports what is stored, once the platform has the unlocks it needs.
    updateNumComplete(false);
}

// Flags can be cleared as well as set. No notice is queued and nothing is unlocked on the
// platform; checkAchievementsSubmitted() does the latter.
void AchievementHandler::reloadFromSave() {
    const int before = getNumComplete();
    for (AchievementInfo& a : achievements) a.achieved = save_.GetInt(saveKey(a.appleID), 0) != 0;
    // The same count is nothing to report again (a merge reloads at every sign-in).
    if (getNumComplete() != before) updateNumComplete();
}

AchievementHandler::~AchievementHandler() {
    // A handler created later has taken the pointer over, and must keep it when an older one goes.
    if (instance == this) instance = nullptr;
}

void AchievementHandler::achieve(const std::string& which) {
    // The save decides here, not the flag. Leaving early also keeps the pro streak notices below
    // from being queued again.
    if (save_.GetInt(saveKey(which), 0) != 0) return;
    auto it = std::find_if(achievements.begin(), achievements.end(),
                           [&](const AchievementInfo& a) { return a.appleID == which; });
    if (it == achievements.end()) {
        log("Error: couldn't find achievement: " + which);
    } else {
        // Has to be set before updateNumComplete() below, which counts the flags.
        it->achieved = true;
        notifiersToShow.push_back(static_cast<int>(it - achievements.begin()));
        save_.SetInt(saveKey(which), 1);
        // Stored at once: the player has seen it earned, so a kill right after must not lose it.
        save_.SaveAsync();
        // When signed out, the unlock is left for checkAchievementsSubmitted(), which sends
        // whatever is earned.
        if (platform_.signedIn()) platform_.unlockAchievement(it->androidID);
        updateNumComplete();
    }
    // Comes after the achievement's own notice: WEEKSTRAIGHT has index 6, so the queue gains 6 and
    // then -1.
    if (which == "WEEKSTRAIGHT") showUnlockedDailyProStreaks();
    if (which == "MONTHSTRAIGHT") showUnlockedWeeklyProStreaks();
}

int AchievementHandler::getNumComplete() const {
    return static_cast<int>(std::count_if(achievements.begin(), achievements.end(),
                                          [](const AchievementInfo& a) { return a.achieved; }));
}

void AchievementHandler::updateNumComplete(bool report) {
    int n = getNumComplete();
    int t = static_cast<int>(achievements.size());
    // With 3 of 24 earned this gives "3/24 Complete"; the colour tag is added only when none is
    // missing.
    completionText_ =
        (n == t ? "<#FCCD32>" : "") + std::to_string(n) + "/" + std::to_string(t) + " Complete";
    // Nothing earned is nothing to report: a 0 would stand on the achievements board.
    if (report && n > 0) leaderboards_.ReportScore(n, "AchievementsAchieved");
}

// Both texts get one line per achievement, in the same order, so that names and descriptions pair
// up.
AchievementPage AchievementHandler::renderPage() {
    AchievementPage page;
    const int total = static_cast<int>(achievements.size());
    const int first = pageSize * curPage;
    for (int i = first; i < std::min(first + pageSize, total); ++i) {
        const AchievementInfo& a = achievements[static_cast<std::size_t>(i)];
        const std::string k = std::to_string(i + 1);
        const std::string pad = i < 9 ? " " : "";
        // Asks the save, so merged progress shows here even before reloadFromSave() has run.
        if (save_.GetInt(saveKey(a.appleID), 0) != 0) {
            page.achievementText += "<size=95%><#aaaaaa66><sup>" + k + "</sup></color> " + pad +
                                    "<#F7CF0066>" + a.name + " √</color></size>\n";
            page.descriptionText += "<size=65%><#FFFFFF66>" + a.desc + "</color></size>\n";
        } else {
            page.achievementText +=
                "<size=95%><#aaaaaa><sup>" + k + "</sup></color> " + pad + a.name + "</size>\n";
            page.descriptionText += "<size=65%>" + a.desc + "</size>\n";
        }
    }
    page.showPrev = curPage != 0;
    // On page 1, 8 * 2 = 16 < 24 shows the button; on page 2, 24 < 24 hides it. nextPage() stops
    // by the same test.
    page.showNext = pageSize * (curPage + 1) < total;
    return page;
}

void AchievementHandler::nextPage() {
    if (curPage * pageSize + pageSize < static_cast<int>(achievements.size())) ++curPage;
}

void AchievementHandler::prevPage() {
    if (curPage > 0) --curPage;
}

std::string AchievementHandler::notifierText(int entry) const {
    // Both notices are negative, so they must be handled before the range check, which would give
    // them an empty text.
    if (entry == kWeeklyProStreaksNotice)
        return "Congratulations! <b><#4B8BCC>Weekly Pro Streaks</color></b> unlocked!";
    if (entry == kDailyProStreaksNotice)
        return "Congratulations! <b><#4B8BCC>Daily Pro Streaks</color></b> unlocked!";
    if (entry < 0 || entry >= static_cast<int>(achievements.size())) return {};
    const AchievementInfo& a = achievements[static_cast<std::size_t>(entry)];
    return "<b><#4B8BCC>" + a.name + "</color></b> Achievement Complete!\n<#aaaaaa>" + a.desc;
}

// Sends everything earned on each call, whether sent before or not, and leaves it to the caller to
// know that the platform is ready.
void AchievementHandler::checkAchievementsSubmitted() {
    for (const AchievementInfo& a : achievements)
        if (a.achieved) platform_.unlockAchievement(a.androidID);
}

// Needs no handler, as it walks the table and reads the save directly. It matches exactly the 1
// that achieve() stores.
void AchievementHandler::SyncAchievementsToGPGS(SaveData& save, AchievementPlatform& platform) {
    for (const AchievementDefinition& def : kAchievements)
        if (save.GetInt(saveKey(def.appleID), 0) == 1)
            platform.unlockAchievement(std::string(def.androidID));
}

}  // namespace askew
