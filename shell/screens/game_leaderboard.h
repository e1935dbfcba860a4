#pragma once
// The leaderboard screen of the daily and weekly boards: ten entries a page of the chosen
// day's or week's list — the online global list, the friends' list merged into the local
// one, or the local list alone when offline — with faint-zero rank numbers, page and day
// stepping, and the "Contacting Server" indicator while a fetch runs. The engine waits
// while it shows.

#include <functional>
#include <string>

#include "board/hooks.h"
#include "platform/scene.h"
#include "services/gamecenter_handler.h"
#include "shell/screens/builder.h"

namespace askew {

class cgChessBoardScript;
class Clock;
class FrameRate;
class MainMenuObject;
class ServerContactIdle;
class ZButton;

class GameLeaderboardObject : public Component, public LeaderboardScreens {
  public:
    static constexpr const char* kPlayerColor = "A7DBDB";
    static constexpr int32_t kPageSize = 10;
    static constexpr int32_t kMaxSeedBack = 7;

    GameObject* stuff = nullptr;
    TextRenderer* names = nullptr;
    TextRenderer* scores = nullptr;
    TextRenderer* title = nullptr;
    TextRenderer* ranks = nullptr;
    ZButton* friendsBtn = nullptr;
    ZButton* globalBtn = nullptr;
    GameObject* friendsConnector = nullptr;
    GameObject* globalConnector = nullptr;
    GameObject* prevPageButton = nullptr;
    GameObject* nextPageButton = nullptr;
    cgChessBoardScript* game = nullptr;
    MainMenuObject* menu = nullptr;
    ServerContactIdle* idler = nullptr;
    GamecenterHandler* handler = nullptr;
    const Clock* clock = nullptr;
    // Opens the platform's leaderboard of that name; empty: only logged.
    std::function<void(const std::string&)> openPlatformLeaderboard;

    int32_t seedBack = 0;
    int32_t curPage = 0;
    bool friendsOnly = false;

    // Each frame while it shows: the handler hands over what was fetched.
    void update(float dt) override;
    void show();
    void hide();
    void quit();
    void nextPage();
    void prevPage();
    void prevDay();
    void nextDay();
    void showFriends();
    void showGlobal();
    void setFriends(bool friends);
    void displayCurrentLeaderboard(int32_t page);
    void setupPage();
    void updatePageButtonsActive();
    bool showing() const { return showing_; }
    // The mode whose lists show; the board's mode unless set (tests).
    std::string mode() const;
    std::string modeOverride;

    void showPlatformLeaderboard(const std::string& leaderboard) override;
    void showGameLeaderboard(const std::string& family) override;

  private:
    bool showing_ = false;
};

// One rank number padded with faint zeros to three digits.
std::string rankText(int64_t n);

// The rank column of a page: ten lines, n = i + 10 × page, small numbers padded with faint
// zeros to three digits, every line ending in "\n".
std::string rankColumn(int32_t page);

// Texts are centred on their line count: a names or scores text padded with blank lines to
// the rank column's eleven (ten and the empty one after the last "\n") lines up with it.
std::string alignedToRanks(const std::string& text);

// Builds the screen under `game`, hidden, with its indicator, driven by `handler`.
GameLeaderboardObject& buildGameLeaderboard(SceneBuilder& b, GameObject& game,
                                            GamecenterHandler& handler, const Clock* clock);

}  // namespace askew
