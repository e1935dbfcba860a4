#pragma once
// The first-launch quiz: one question over a plain background, three answers, and the
// short introduction each answer leads to; the "what is chess?" pages show how the pieces
// move on small boards and come back to the question. A curtain fades between pages.

#include "shell/screens/builder.h"

namespace askew {

class TutorialManager;

// The quiz's ground, the palette's background darkened so that the overlay ink (and its
// "tap anywhere to continue" at kQuizHintAlpha) reads on it in every palette.
Color quizGround(const ColorPalette::Palette& palette);
inline constexpr float kQuizHintAlpha = 0.85f;

void buildFirstLaunchQuiz(SceneBuilder& b, GameObject& game, TutorialManager& tutorials);

}  // namespace askew
