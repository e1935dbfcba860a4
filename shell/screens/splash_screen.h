#pragma once
// The start-up screen: the studio's mark faded in and out on a dark ground while the
// services come up. Built as its own scene root, which the game scene replaces.

#include "platform/scene.h"

namespace askew {

class Initialization;

inline constexpr Color kSplashBackground = Color::rgb(38, 32, 28);

// With `showSplash` false only the start-up sequence runs, without a picture to wait for.
Initialization& buildSplashScreen(Scene& scene, bool showSplash);

}  // namespace askew
