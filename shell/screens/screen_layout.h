#pragma once
// The one place that lays the game scene out from the window's size. The camera fits the
// column (title row, board, captured rows, control strip) to the window; the menus and
// panels are drawn in that column. In a portrait window the board keeps its place in the
// column (a narrow window trades the column's side margins for a larger board) and a tall
// window's spare height moves the title row up and the strip down. In a landscape window the
// board is scaled up to fill the window's height and the rest of its column stands in a
// panel beside it, scaled with it, so text grows with the board. What follows the window's
// own edges (the drifting piece rows, the strip's reach and how far its buttons travel to
// leave the window) is refitted whenever the window changes size.

#include <optional>

#include "platform/scene.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/control_strip.h"
#include "shell/screens/main_menu_screen.h"
#include "shell/screens/piece_rows.h"

namespace askew {

class cgChessBoardScript;
class DifficultySlider;

// The world rectangle a window of `pixels` shows of the column, and where the board goes.
struct ScreenFrame {
    Vec2 worldSize;  // what the camera is asked to contain
    Vec2 visible;    // what the window shows
    Vec2 centre;
    // Landscape: the board at `board`, scaled by `boardScale`, the panel beside it.
    bool landscape = false;
    float boardScale = 1;
    Vec2 board;
    float top() const { return centre.y + visible.y / 2; }
    float bottom() const { return centre.y - visible.y / 2; }
    float left() const { return centre.x - visible.x / 2; }
    float right() const { return centre.x + visible.x / 2; }
};
ScreenFrame frameFor(Vec2 pixels);

class SceneLayout : public Component {
  public:
    Camera* camera = nullptr;
    cgChessBoardScript* board = nullptr;
    ControlStripView strip;
    GameObject* titleRow = nullptr;
    GameObject* fillbar = nullptr;
    GameObject* notice = nullptr;
    GameObject* gameOver = nullptr;  // the game-over panel's lines and button
    GameObject* tutorials = nullptr;  // the introductions' cards
    GameObject* tutorialPrompt = nullptr;  // "tap anywhere to continue"
    DifficultySlider* difficulty = nullptr;
    PieceRowsView pieceRows;
    AchievementNotifier* notifier = nullptr;
    std::optional<MainMenuView> mainMenu;

    void start() override { apply(); }
    void update(float) override;
    // Lays out for the scene's current window size.
    void apply();
    // The board's place in a mode; versus lifts it on a tall window for the control below it.
    void placeBoard(bool versus);

  private:
    void placePanel(const ScreenFrame& f);
    void placeDifficulty(const ScreenFrame& f);
    Vec2 laidOutFor_;
    bool versus_ = false;
};

}  // namespace askew
