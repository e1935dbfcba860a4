#pragma once
// The daily and weekly bookkeeping of the progression layer, shown on the game scene's
// streak lines, attempts label and attempts blocker.

#include <memory>

#include "board/hooks.h"
#include "platform/scene.h"
#include "progression/challenges.h"
#include "progression/my_random.h"

namespace askew {

class cgChessBoardScript;

class ChallengeBridge : public Component, public ChallengeHooks {
  public:
    ChallengeBridge(SaveData& save, const Clock& clock);

    cgChessBoardScript* board = nullptr;
    TextRenderer* streakText = nullptr;
    TextRenderer* proStreakText = nullptr;
    TextRenderer* proStreakTextInfo = nullptr;
    TextRenderer* remainingAttemptsText = nullptr;
    GameObject* surrenderButton = nullptr;
    GameObject* attemptsBlocker = nullptr;
    TextRenderer* blockerInfo = nullptr;
    GameObject* blockerButton = nullptr;
    TextRenderer* blockerButtonInfo = nullptr;

    int32_t updateStreakWithWin() override;
    void setDailyTag() override { challenges_.setDailyTag(); }
    void clearDailyTag() override { challenges_.clearDailyTag(); }
    bool didDailyGameOver() override { return challenges_.didDailyGameOver(); }
    int32_t getDailyAttemptsRemaining() override { return challenges_.getDailyAttemptsRemaining(); }
    void updateDailyAttemptsRemaining() override { challenges_.updateDailyAttemptsRemaining(); }
    void updateStreakText() override;
    void updateRemainingAttemptsText() override;
    // The local lists today's best daily score is read from; none: the save store's copy.
    void setHighscores(const HighscoreReader* scores) { scores_.target = scores; }
    int32_t getTodaysDailyScore() { return challenges_.getTodaysDailyScore(); }

  private:
    struct ForwardReader final : HighscoreReader {
        const HighscoreReader* target = nullptr;
        int32_t getBestScoreForName(const std::string& name, const std::string& prefix,
                                    const std::string& seed) const override {
            return target ? target->getBestScoreForName(name, prefix, seed) : -1;
        }
    };
    // Streak reports go to the board's platform leaderboards, as the ranked high score does.
    struct ForwardReporter final : PlatformLeaderboardReporter {
        const ChallengeBridge* bridge = nullptr;
        void ReportScore(int64_t score, const std::string& leaderboardId) override;
    };
    std::string mode() const;
    void show(const StreakLines& lines);
    MyRandom random_;
    ForwardReader scores_;
    ForwardReporter reporter_;
    Challenges challenges_;
};

}  // namespace askew
