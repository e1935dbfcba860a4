#pragma once
// What daily and weekly add around the board: the streak lines above it on the right, the
// attempts label under it, and the blocker that covers the board once the day's attempts
// are used up.

#include "shell/screens/builder.h"

namespace askew {

class ChallengeBridge;
class Clock;
class SaveData;

// The streak lines join the title row, the attempts label the control strip.
ChallengeBridge& buildChallengeLabels(SceneBuilder& b, GameObject& game, GameObject& boardRoot,
                                      GameObject& titleRow, GameObject& strip, SaveData& save,
                                      const Clock& clock);

}  // namespace askew
