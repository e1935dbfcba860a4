#pragma once
// Daily and weekly challenge bookkeeping: the daily attempts and the "game over" tag, win
// streaks and pro streaks, today's best daily score, and the texts of the streak lines and
// the attempts labels. Everything lives in the save store; the board controller applies the
// returned texts and visibility changes to its views.

#include <cstdint>
#include <optional>
#include <string>

namespace askew {

class MyRandom;
class SaveData;

// The local high-score lists as far as the challenges read them.
class HighscoreReader {
  public:
    virtual ~HighscoreReader() = default;
    // The best score of `name` in the list of family `prefix` for `seed`; -1 when none.
    virtual int32_t getBestScoreForName(const std::string& name, const std::string& prefix,
                                        const std::string& seed) const = 0;
};

// Score reports to the game-services platform's leaderboards, by leaderboard name.
class PlatformLeaderboardReporter {
  public:
    virtual ~PlatformLeaderboardReporter() = default;
    virtual void ReportScore(int64_t score, const std::string& leaderboardId) = 0;
};

// Until a platform is wired in, a report is only written to the log.
class LoggingLeaderboardReporter final : public PlatformLeaderboardReporter {
  public:
    void ReportScore(int64_t score, const std::string& leaderboardId) override;
};

// The three streak lines above the board.
struct StreakLines {
    std::string streakText;
    std::string proStreakText;
    std::string proStreakTextInfo;
    // Make streakText opaque when it is fully transparent and the button slider is hidden.
    bool revealStreak = false;
    // The same for proStreakText and proStreakTextInfo together.
    bool revealPro = false;
};

// The attempts state as the views show it. A text left empty (nullopt) is not rewritten.
struct AttemptsDisplay {
    std::string label;  // written into every element of remainingAttemptsText
    bool surrenderEnabled = true;
    bool blockerShown = false;
    std::optional<std::string> blockerInfo;
    bool blockerButtonShown = false;
    std::optional<std::string> blockerButtonInfo;
};

struct StreakWin {
    int32_t longest = -1;  // the new longest normal streak, or -1 when no record was set
    StreakLines lines;     // the streak lines after the win
};

class Challenges {
  public:
    // Days follow the device's calendar, so today's board gives way at local midnight.
    static constexpr const char* kNextDailyBoardLine = "The next board comes at 00:00 your time.";
    // `scores` and `leaderboards` may be null: no local lists (every best score is -1) and
    // no platform reports.
    Challenges(SaveData& save, const MyRandom& random, const HighscoreReader* scores = nullptr,
               PlatformLeaderboardReporter* leaderboards = nullptr);

    // max(50 - 5 * proStreak, 20).
    static int32_t proMoveLimit(int32_t proStreak);

    int32_t getDailyAttemptsRemaining();
    void updateDailyAttemptsRemaining();
    void setDailyTag();
    void clearDailyTag();
    bool didDailyGameOver();

    // Entering "daily" without today's saved board: clears the tag and counts an attempt.
    // False (nothing counted) when no attempt remains; the caller then draws no board.
    bool beginDailyAttempt();
    // A daily game has ended: sets the tag and uses up the day's last attempt.
    void endDailyGame();

    // lastDateCheck: the previous period's seed; curDateCheck: this period's.
    int32_t updateGenericStreakWithWin(const std::string& title, int32_t lastDateCheck,
                                       int32_t curDateCheck);
    // A win of `mode` made in `moveScore` moves: counts the streak and, when unlocked and
    // within the move limit, the pro streak. Other modes count nothing.
    StreakWin updateStreakWithWin(const std::string& mode, int32_t moveScore);

    int32_t getTodaysDailyScore();

    StreakLines updateStreakText(const std::string& mode);
    AttemptsDisplay updateRemainingAttemptsText(const std::string& mode);

  private:
    int32_t todaysDailySeed() const;
    void report(int64_t score, const std::string& leaderboard);

    SaveData& save_;
    const MyRandom& random_;
    const HighscoreReader* scores_;
    PlatformLeaderboardReporter* leaderboards_;
};

}  // namespace askew
