#pragma once
// The one place that lays the game scene out from the window's size. The board sits at a
// fixed place in the world with its title row, captured rows and control strip anchored to
// it; the camera fits that column to the window (a narrow window trades the column's side
// margins for a larger board), a tall window's spare height moves the title row up and the
// strip down, and what follows the window's own edges (the drifting piece rows, the strip's
// width and how far its buttons travel to leave the window) is refitted whenever the window
// changes size.

#include "platform/scene.h"
#include "shell/screens/achievement_notifier.h"
#include <optional>

#include "shell/screens/control_strip.h"
#include "shell/screens/main_menu_screen.h"
#include "shell/screens/piece_rows.h"

namespace askew {

// The world rectangle a window of `pixels` shows of the column.
struct ScreenFrame {
    Vec2 worldSize;  // what the camera is asked to contain
    Vec2 visible;    // what the window shows
    Vec2 centre;
    float top() const { return centre.y + visible.y / 2; }
    float bottom() const { return centre.y - visible.y / 2; }
};
ScreenFrame frameFor(Vec2 pixels);

class SceneLayout : public Component {
  public:
    Camera* camera = nullptr;
    ControlStripView strip;
    GameObject* titleRow = nullptr;
    PieceRowsView pieceRows;
    AchievementNotifier* notifier = nullptr;
    std::optional<MainMenuView> mainMenu;

    void start() override { apply(); }
    void update(float) override;
    // Lays out for the scene's current window size.
    void apply();

  private:
    Vec2 laidOutFor_;
};

}  // namespace askew
