#pragma once
// The game scene's side of the game-services platform: score reports and the sign-in state
// for the board, the scores button of ranked boards once signed in, and what every sign-in
// brings — the platform's completed achievements earned here, the ones earned here
// unlocked there, the stored bests and the achievement count on the platform leaderboards.

#include <functional>
#include <memory>
#include <string>

#include "board/hooks.h"
#include "persistence/kettle_event.h"
#include "platform/scene.h"

namespace askew {

class cgChessBoardScript;
class GamecenterHandler;
class KettleGPGSHandler;
class KettleLeaderboards;
class KettleSocial;

class PlatformLink : public Component, public PlatformHooks {
  public:
    KettleSocial* social = nullptr;
    KettleLeaderboards* leaderboards = nullptr;
    cgChessBoardScript* board = nullptr;
    GamecenterHandler* gamecenter = nullptr;
    KettleGPGSHandler* gpgs = nullptr;
    std::function<std::string()> accessToken;  // the signed-in account's

    ~PlatformLink() override;
    // Runs the sign-in hook each time `signedIn` is raised.
    void follow(KettleEvent<>& signedIn);
    // The start-up sign-in usually ends behind the splash, before the link exists: its hook
    // runs here.
    void start() override;
    void onSignedIn();
    // Reads the platform's friends (and requests) again, and makes them the lists' friends;
    // `done` hears whether the platform answered.
    void refreshFriends(std::function<void(bool)> done = {});

    void reportScore(const std::string& leaderboard, int64_t score) override;
    void setupGCShowingButtons() override;
    bool signedIn() override;

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool hookRan_ = false;
};

}  // namespace askew
