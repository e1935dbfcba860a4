#pragma once
// The difficulty control of freeplay and versus: the "reset board" label over a bar with
// its knob.

#include "shell/screens/builder.h"

namespace askew {

class DifficultySlider;
class SaveData;
class ZUISlider;

struct DifficultyView {
    DifficultySlider* control = nullptr;
    ZUISlider* knob = nullptr;
    ZButton* resetButton = nullptr;
};

DifficultyView buildDifficultyControl(SceneBuilder& b, GameObject& game, SaveData* save);

}  // namespace askew
