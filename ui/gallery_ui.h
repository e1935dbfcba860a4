#pragma once
// The toolkit's corner of the gallery scene: a row of drag-through buttons, a lockable
// button, a disabled one, a confirming text button, and two buttons that open the pop-up
// box (with two buttons and with one). Adds the services they use (sound bank, frame-rate
// governor, haptics, back handler) when the scene has none.

#include "platform/scene.h"

namespace askew {

// Lays the panel out around `centre` (world units); it is 5.35 wide and 1.46 tall.
void addUiGallery(Scene& scene, Vec2 centre);

}  // namespace askew
