#pragma once
// Two devices played one mode's unfinished game apart, and no rule can join two games: the
// player chooses which to play on, seeing what each whole copy held. The merge already
// kept this device's; the other's waits in the save store (and beside the save file).

#include <string>

#include "platform/scene.h"
#include "shell/screens/builder.h"

namespace askew {

class SaveData;

class BoardChoiceDialog : public Component {
  public:
    SaveData* save = nullptr;
    GameObject* everything = nullptr;
    TextRenderer* title = nullptr;
    TextRenderer* mine = nullptr;
    TextRenderer* theirs = nullptr;

    // Opens on the first board waiting for a choice; nothing when none waits.
    void openIfNeeded();
    void keepMine() { choose(false); }
    void takeTheirs() { choose(true); }
    bool showing() const { return showing_; }
    const std::string& mode() const { return mode_; }

  private:
    void choose(bool theirs);
    bool showing_ = false;
    std::string mode_;
};

BoardChoiceDialog& buildBoardChoiceDialog(SceneBuilder& b, GameObject& game, SaveData& save);

}  // namespace askew
