#pragma once
// The first-launch quiz: one question over a plain background, three answers, and the
// short introduction each answer leads to; the "what is chess?" pages show how the pieces
// move on small boards and come back to the question. A curtain fades between pages.

#include "shell/screens/builder.h"

namespace askew {

class TutorialManager;

void buildFirstLaunchQuiz(SceneBuilder& b, GameObject& game, TutorialManager& tutorials);

}  // namespace askew
