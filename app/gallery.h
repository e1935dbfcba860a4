#pragma once
// A scene that shows every primitive of the platform layer at work: tiles, both glyph
// layers of all twelve pieces, the faces, rich text, one moving sprite per easing curve,
// a touch target with sound and a punch, and the UI toolkit's buttons and pop-up box.

#include "platform/scene.h"

namespace askew {

void buildGallery(Scene& scene);

}  // namespace askew
