#pragma once
// The options page, raised over the main menu: sound volume, haptics, face mode, colours,
// the sign-in status and the game's version, with a back button.

#include <utility>
#include <vector>

#include "shell/screens/builder.h"

namespace askew {

class MainMenuObject;
class ZUISlider;

struct OptionsPageView {
    GameObject* root = nullptr;
    ZUISlider* volumeKnob = nullptr;
    TextRenderer* volumeText = nullptr;
    ZButton* hapticsButton = nullptr;
    ZButton* faceModeButton = nullptr;
    ZButton* paletteButton = nullptr;
    ZButton* textSizeButton = nullptr;  // the scene names the step and changes it
    TextRenderer* signInStatus = nullptr;
    ZButton* signInButton = nullptr;
    // Where later screens (achievements, tutorials) add their own buttons, above the back
    // button.
    GameObject* extras = nullptr;
    GameObject* backButton = nullptr;
    // Every row from the top with its height; rows switched off leave no gap.
    std::vector<std::pair<GameObject*, float>> rows;
};

// The version line at the page's foot.
inline constexpr const char* kGameVersion = "Askew Chess 0.9";

OptionsPageView buildOptionsPage(SceneBuilder& b, GameObject& parent, MainMenuObject& menu,
                                 float loweredY);

// Stacks the page's active rows from its top; the haptics row shows only where the device
// can vibrate.
void layoutOptionsPage(const OptionsPageView& v);

// The volume line's text for a volume of 0..1.
std::string volumeLabel(float volume);

}  // namespace askew
