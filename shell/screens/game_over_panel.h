#pragma once
// The game-over display: a backing over everything, the result lines revealed one by one,
// and the button to the next game.

#include "shell/screens/builder.h"

namespace askew {

class GameOverManager;

GameOverManager& buildGameOverPanel(SceneBuilder& b, GameObject& game, GameObject& boardRoot);

// Texts over the dark backings are light whatever the palette.
inline constexpr Color kOverlayInk = Color::rgb(242, 240, 235);
// The game-over lines keep within the board's squares.
inline constexpr float kGameOverLineWidth = 3.7f;  // the board is 4 units across

}  // namespace askew
