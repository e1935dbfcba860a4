#pragma once
// The main menu over the board: the game's title, one button per mode with a caption of
// where the player stands in it, the options and leaderboards buttons, and the options page
// waiting below the screen.

#include <array>

#include "shell/screens/builder.h"
#include "shell/screens/options_page.h"

namespace askew {

class ButtonSlider;
class Clock;
class MainMenuObject;
class Notice;
class SaveData;

struct MainMenuView {
    MainMenuObject* menu = nullptr;
    GameObject* root = nullptr;
    ButtonSlider* strip = nullptr;
    // Captions under the mode names, in the order ranked, daily, weekly, freeplay, versus.
    std::array<TextRenderer*, 5> captions{};
    GameObject* optionsButton = nullptr;
    GameObject* leaderboardsButton = nullptr;
    // Where later screens (achievements) add their own buttons, under the bottom row.
    GameObject* extras = nullptr;
    Notice* notice = nullptr;  // under the buttons: why the leaderboards did not open
    OptionsPageView options;
};

MainMenuView buildMainMenu(SceneBuilder& b, GameObject& game, bool tallScreen);

// The captions under the modes, from the progress and the calendar.
void refreshMainMenuCaptions(const MainMenuView& v, SaveData& save, const Clock& clock);

// Gives the strip's buttons their hidden places just past the window's left edge.
void fitMainMenuStrip(const MainMenuView& v, float visibleWidth);

}  // namespace askew
