#pragma once
// The tutorials over the dimmed board: the pages of each mode, of surrender and of versus,
// the continue prompt, the marker beside the mode's name and the versus help control, all
// handed to a new TutorialManager.

#include "shell/screens/board_view.h"
#include "shell/screens/builder.h"

namespace askew {

class TutorialManager;

TutorialManager& buildTutorials(SceneBuilder& b, GameObject& game, const BoardView& board);

}  // namespace askew
