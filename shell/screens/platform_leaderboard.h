#pragma once
// The platform's leaderboard screen, ours to draw: one leaderboard at a time of the ten the
// game reports to, stepped through with the arrows beside its name; all time, this week or
// today; everyone or friends; the top ten with the player's row coloured, and the player's
// own place under them even when it is further down. The engine waits while it shows.

#include <optional>
#include <string>

#include "platform/scene.h"
#include "services/kettle_leaderboards.h"
#include "shell/screens/builder.h"

namespace askew {

class cgChessBoardScript;
class FrameRate;
class ServerContactIdle;

class PlatformLeaderboardScreen : public Component {
  public:
    static constexpr int kRows = 10;

    KettleLeaderboards* boards = nullptr;
    cgChessBoardScript* game = nullptr;
    GameObject* stuff = nullptr;
    TextRenderer* title = nullptr;
    TextRenderer* ranks = nullptr;
    TextRenderer* names = nullptr;
    TextRenderer* scores = nullptr;
    TextRenderer* you = nullptr;
    // The marks under the chosen time span (all time, week, today) and user scope.
    GameObject* spanMarks[3] = {};
    GameObject* scopeMarks[2] = {};
    ServerContactIdle* idler = nullptr;

    std::size_t board = 0;  // index into gameLeaderboards()
    LeaderboardTimeSpan span = LeaderboardTimeSpan::AllTime;
    bool friendsOnly = false;

    // Opens on that leaderboard (by name or platform id; none or unknown: the first).
    void show(const std::optional<std::string>& leaderboard, LeaderboardTimeSpan timeSpan);
    void hide();
    bool showing() const { return showing_; }
    void nextBoard();
    void prevBoard();
    void setSpan(LeaderboardTimeSpan s);
    void setFriends(bool f);
    // What the text fields show for a loaded page (none: it could not be loaded).
    void render(const std::optional<PlatformLeaderboard>& page);

  private:
    // Asks for the page the screen is set to; an answer for another setting asks again.
    void load();
    std::string wanted() const;
    void mark();

    bool showing_ = false;
    std::string pending_;  // the setting asked for, while its answer is out
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  public:
    ~PlatformLeaderboardScreen() override { *alive_ = false; }
};

// Builds the screen under `game`, hidden, over `boards`.
PlatformLeaderboardScreen& buildPlatformLeaderboard(SceneBuilder& b, GameObject& game, KettleLeaderboards& boards);

}  // namespace askew
