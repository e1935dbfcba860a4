#pragma once
// The 24 achievements: their definitions, what a finished game earns, the queue of
// notifications still to announce, the pages of the achievements panel, and the mirror of
// earned achievements on the game-services platform. Earned state lives in the save store
// under "achievement_" + id; the views (notifier, panel) live with the menus.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace askew {

class SaveData;
class PlatformLeaderboardReporter;

// Whatever earns achievements talks to this: the board, the tutorials, the sign-in.
class AchievementReporter {
  public:
    virtual ~AchievementReporter() = default;
    virtual void achieve(const std::string& whichAchievement) = 0;
};

// The platform's achievements, by their platform ids.
class AchievementPlatform {
  public:
    virtual ~AchievementPlatform() = default;
    virtual bool signedIn() = 0;
    virtual void unlockAchievement(const std::string& androidID) = 0;
    virtual void showAchievementsUI() = 0;
};

// Until sign-in exists: never signed in, and every request written to the log.
class LoggingAchievementPlatform final : public AchievementPlatform {
  public:
    bool signedIn() override { return false; }
    void unlockAchievement(const std::string& androidID) override;
    void showAchievementsUI() override;
};

struct AchievementDefinition {
    std::string_view appleID;  // the id within the game, and the save key's suffix
    std::string_view androidID;
    std::string_view name;
    std::string_view desc;
};

inline constexpr int kAchievementCount = 24;
extern const std::array<AchievementDefinition, kAchievementCount> kAchievements;

struct AchievementInfo {
    std::string name;
    std::string desc;
    std::string appleID;
    std::string androidID;
    bool achieved = false;

    // Reads its earned state ("achievement_" + appleID, default 0) from the save store.
    AchievementInfo(const AchievementDefinition& def, SaveData& save);
};

// Notifier entries besides the achievement indexes.
inline constexpr int kDailyProStreaksNotice = -1;
inline constexpr int kWeeklyProStreaksNotice = -2;

// One page of the panel as texts and the visibility of its page buttons.
struct AchievementPage {
    std::string achievementText;
    std::string descriptionText;
    bool showPrev = false;
    bool showNext = false;
};

// What checkAchievements looks at once a game has ended.
struct FinishedGame {
    std::string mode;
    int gameOverState = 0;     // 2 or more: the game has ended on the board
    bool blackToMove = false;  // the side to move has lost: black to move, white won
    int movesOnList = 0;       // every move of both sides
    int deadWhitePieces = 0;
    int8_t onLastDestination = 0;  // the piece code on the last move's destination
};

// The ids a finished game earns, in the order they are awarded. Reads "playerRank",
// "longestdailyStreak" and "longestweeklyStreak".
std::vector<std::string> achievementsEarnedBy(const FinishedGame& game, SaveData& save);

class AchievementHandler final : public AchievementReporter {
  public:
    // The one handler of the app, from its creation on; nullptr before and after.
    static AchievementHandler* instance;

    AchievementHandler(SaveData& save, AchievementPlatform& platform,
                       PlatformLeaderboardReporter& leaderboards);
    ~AchievementHandler() override;
    AchievementHandler(const AchievementHandler&) = delete;
    AchievementHandler& operator=(const AchievementHandler&) = delete;

    std::vector<AchievementInfo> achievements;
    static constexpr int pageSize = 8;
    int curPage = 0;
    std::deque<int> notifiersToShow;

    void achieve(const std::string& whichAchievement) override;
    void showUnlockedDailyProStreaks() { notifiersToShow.push_back(kDailyProStreaksNotice); }
    void showUnlockedWeeklyProStreaks() { notifiersToShow.push_back(kWeeklyProStreaksNotice); }

    int getNumComplete() const;
    // Reads every achievement's state from the save again (another device's progress was
    // merged into it).
    void reloadFromSave();
    // Refreshes completionText and reports the count to "AchievementsAchieved".
    // The completion text; `report`: the count goes to the platform's board too.
    void updateNumComplete(bool report = true);
    const std::string& completionText() const { return completionText_; }

    AchievementPage renderPage();
    void nextPage();
    void prevPage();

    // The notification's text for a queue entry.
    std::string notifierText(int entry) const;

    // Unlocks on the platform every achievement earned here.
    void checkAchievementsSubmitted();
    // Unlocks on the platform every achievement whose save value is 1.
    static void SyncAchievementsToGPGS(SaveData& save, AchievementPlatform& platform);

    AchievementPlatform& platform() { return platform_; }

  private:
    SaveData& save_;
    AchievementPlatform& platform_;
    PlatformLeaderboardReporter& leaderboards_;
    std::string completionText_;
};

}  // namespace askew
