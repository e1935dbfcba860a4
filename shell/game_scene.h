#pragma once
// Builds the game scene in code from its screens (shell/screens/: the board, the control
// strip, the difficulty control, the game-over panel, the in-game menu, the challenge labels
// and the drifting piece rows), wires them to the board controller, and starts a mode once
// the scene has run its first frame.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "board/chess_board.h"
#include "board/game_over.h"
#include "shell/button_slider.h"
#include "shell/difficulty_slider.h"
#include "shell/game_menu.h"
#include "persistence/kettle_event.h"
#include "shell/platform_services.h"
#include "shell/widgets.h"
#include "ui/color_palette.h"

namespace askew {

class SaveData;
class Clock;
class PlatformLeaderboardReporter;
class GamecenterHandler;
class OnlinePlatform;
class KettleLeaderboards;
class KettleAchievements;
class KettleSocial;
class PlatformLink;

// Layout of the scene in world units. The board's centre is the reference for everything
// the board carries; the camera fits the whole column to any portrait window.
namespace layout {
inline constexpr float kSquare = 0.5f;
inline constexpr float kBoardHalf = 4 * kSquare;
inline constexpr float kBoardY = -2.285f;
inline constexpr float kTitleAbove = 4.025f;
inline constexpr float kTitleSize = 0.46f;  // the mode's name
inline constexpr float kInfoAbove = 3.115f;
inline constexpr float kBarBelow = -2.16f;
inline constexpr float kControlsBelow = -4.75f;
inline constexpr float kViewTop = 2.45f;  // world y of the top of the column
inline constexpr float kViewBottom = -7.45f;
inline constexpr float kViewWidth = 5.3f;
// The narrowest column a window is fitted to: the board with a thin margin either side.
inline constexpr float kMinViewWidth = 4.6f;
// Lines that must fit any window are shrunk to this width.
inline constexpr float kContentWidth = 4.4f;
// The least a control takes touches over, either way, whatever it shows: on a phone 390
// pixels wide (the column is then kMinViewWidth wide) a little over 44 pixels.
inline constexpr float kMinTouch = 0.56f;
}  // namespace layout


struct GameSceneOptions {
    SaveData* save = nullptr;
    const Clock* clock = nullptr;
    ColorPalette::Palette palette;
    // The plain settings store, where the palette choice is kept; none: not kept.
    SettingsStore* settings = nullptr;
    bool tallScreen = false;
    std::function<void()> quitApp;
    // Leave empty to start nothing; otherwise started after the first frame.
    std::string startMode;
    // Services the shell provides; empty ones fall back to the board's stand-ins.
    BoardContext services;
    // The platform's achievements and leaderboards; none: logging stand-ins.
    AchievementPlatform* achievementPlatform = nullptr;
    PlatformLeaderboardReporter* leaderboardReporter = nullptr;
    // The online scores' bridge; with it the daily and weekly scores control opens the
    // leaderboard screen.
    GamecenterHandler* gamecenter = nullptr;
    // The parts of the platform the scene uses, taken from `platform` when it is online and
    // none are given. With them: the platform leaderboard screen, and the sign-in hook.
    struct PlatformParts {
        KettleSocial* social = nullptr;
        KettleLeaderboards* leaderboards = nullptr;
        KettleAchievements* achievements = nullptr;
        KettleEvent<>* signedIn = nullptr;  // raised at every sign-in
        std::function<std::string()> accessToken;  // the signed-in account's, or empty
    };
    PlatformParts platformParts;
    // The main menu: none (the board alone), built but hidden (a mode starts at once), or
    // shown over the board on the first frames.
    enum class MainMenu { None, Hidden, Shown };
    MainMenu mainMenu = MainMenu::None;
    ShellServices shell;
    // Sign-in and cloud saves of the session, for the screens that show them; none: offline.
    OnlinePlatform* platform = nullptr;
};

// Starts a mode on the first frame after it was asked to, when every component has started.
class ModeStarter : public Component {
  public:
    cgChessBoardScript* board = nullptr;
    std::string mode;
    void request(const std::string& m) { mode = m; }
    void update(float) override;
};

class ChallengeBridge;
class GameLeaderboardObject;
class SceneLayout;
class AchievementNotifier;
class TutorialManager;
class AchievementsPanel;
class MainMenuObject;
class SignInDialog;
class KettleCloudStatusDisplay;
class FriendsPanel;
class KeptCopiesPanel;
class BoardChoiceDialog;
class PlatformLeaderboardScreen;
class KeyboardNavigator;
class PlayerPage;

struct GameScene {
    ColorPalette* palette = nullptr;
    ModeStarter* starter = nullptr;
    ChallengeBridge* challenges = nullptr;
    cgChessBoardScript* board = nullptr;
    GameOverManager* gameOver = nullptr;
    GameMenuObject* menu = nullptr;
    MainMenuObject* mainMenu = nullptr;  // none unless asked for
    DifficultySlider* difficulty = nullptr;
    ButtonSlider* strip = nullptr;
    Camera* camera = nullptr;
    SceneLayout* layout = nullptr;
    GameObject* surrenderButton = nullptr;
    GameObject* menuButton = nullptr;
    AchievementNotifier* achievements = nullptr;  // none without a save store
    AchievementsPanel* achievementsPanel = nullptr;
    PlayerPage* playerPage = nullptr;  // with a save store and a clock
    TutorialManager* tutorials = nullptr;
    SignInDialog* signInDialog = nullptr;  // none offline
    KettleCloudStatusDisplay* cloudBadge = nullptr;
    KeptCopiesPanel* keptCopies = nullptr;  // online only: the cloud's earlier copies
    FriendsPanel* friends = nullptr;        // online only: friends by code
    BoardChoiceDialog* boardChoice = nullptr;  // with a save store
    PlatformLeaderboardScreen* platformLeaderboard = nullptr;  // none without the platform
    PlatformLink* platformLink = nullptr;                      // the same
    KeyboardNavigator* keyboard = nullptr;
};

GameScene buildGameScene(Scene& scene, const GameSceneOptions& options);

// A mode name the board knows, or nothing.
bool isModeName(const std::string& mode);

}  // namespace askew
