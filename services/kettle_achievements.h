#pragma once
// The game-services platform's achievements: unlocks by platform id, and the platform's
// states and descriptions copied onto the game's definitions. Nothing happens until the
// definitions are loaded; operations that need the player make sure of sign-in first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "progression/achievements.h"
#include "services/askew_online.h"
#include "services/kettle_social.h"

namespace askew {

// One achievement as configured, with what the platform last said about it.
struct Achievement {
    enum class Type { NonIncremental = 0, Incremental = 1 };
    Type achievementType = Type::NonIncremental;
    std::string localIdentifier;  // "Achievement" and a random number, given when created
    std::string appleIdentifier;
    std::string googleIdentifier;
    std::string steamIdentifier;

    double percentCompleted = 0;
    bool completed = false;
    bool hidden = false;
    std::optional<int64_t> lastReportedDate;  // seconds since 1970
    std::string title;
    std::string image;
    std::string achievedDescription;
    std::string unachievedDescription;
    int32_t points = 0;

    Achievement();
    const std::string& id() const { return googleIdentifier; }
};

// The definitions of the game's achievements, by the platform ids of their list.
std::vector<Achievement> gameAchievements();

class KettleAchievements final : public AchievementPlatform {
  public:
    using Answer = std::function<void(bool)>;

    KettleAchievements(KettleSocial& social, HttpTransport& transport, AskewOnlineEndpoint endpoint);
    ~KettleAchievements() override;
    KettleAchievements(const KettleAchievements&) = delete;
    KettleAchievements& operator=(const KettleAchievements&) = delete;

    std::vector<Achievement> LocalAchievements;
    bool IsInitialized() const { return !LocalAchievements.empty(); }

    // Takes the definitions once; with at least one, the first sign-in brings in the
    // platform's states.
    void Initialize(std::vector<Achievement> definitions);
    void UnlockAchievement(const std::string& id, Answer callback);
    void ReportProgress(const std::string& id, double progress, Answer callback);
    void IncrementAchievement(const std::string& id, int32_t steps, Answer callback);
    void RevealAchievement(const std::string& id, Answer callback);
    void ShowAchievementsUI(Answer callback);
    // Copies the platform's states and descriptions onto the definitions; `done` hears
    // whether they arrived.
    void UpdateAchievementsInfo(Answer done = {});
    const Achievement* find(const std::string& id) const;

    // The achievements list as the game's earning code sees the platform.
    bool signedIn() override { return social_.IsAuthenticated(); }
    void unlockAchievement(const std::string& androidID) override { UnlockAchievement(androidID, {}); }
    void showAchievementsUI() override { ShowAchievementsUI({}); }

    // Our drawing of the platform's achievements screen.
    std::function<void()> openScreen;

  private:
    void OnFirstAuthentication(bool success);
    // Runs `then` once signed in (or answers false); false when it has to wait.
    bool ready(const char* operation, std::function<void()> retry, const Answer& callback);

    KettleSocial& social_;
    HttpTransport& transport_;
    AskewOnlineEndpoint endpoint_;
    KettleEvent<bool>::Subscription subscription_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
