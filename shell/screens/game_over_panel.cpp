/*
 * Builds the display for a finished game as one tree under `game`, then hides it and returns its
 * manager. A GameOverManager and a TimedObjectShower sit on the same object: the shower holds the
 * six text lines and then the next-game button, in the order they are pushed, while the manager
 * gets pointers to the shower, that button, its label, the backing and the `stuff` root that holds
 * what is drawn. The press actions keep references to the manager and the shower, so both must
 * outlive the buttons.
 */
#include "shell/screens/game_over_panel.h"

#include "board/game_over.h"
#include "shell/game_scene.h"
#include "shell/widgets.h"

namespace askew {

using namespace layout;

GameOverManager& buildGameOverPanel(SceneBuilder& b, GameObject& game, GameObject& boardRoot) {
    GameObject& goObj = b.object(&game, "gameOverManager", {0, 0});
    auto& gom = goObj.add<GameOverManager>();
    auto& tos = goObj.add<TimedObjectShower>();
    GameObject& stuff = b.object(&goObj, "stuff", {0, 0});
    const float midY = (kViewTop + kViewBottom) / 2;
    GameObject& backing = b.object(&stuff, "backing", {0, midY});
    SpriteRenderer& backingSprite = b.sprite(backing, {40, 60}, Color{0, 0, 0, 0}, 300);
    b.collider(backing, {40, 60}, 300);
    GameObject& advance = b.object(&stuff, "advance", {0, midY});
    // One order above the backing and below the two buttons at 303, so a tap beside the buttons
    // goes to the shower.
    b.collider(advance, {40, 60}, 301);
    advance.add<ActionButton>().onPress = [&tos] { tos.advance(); };
    tos.advanceButton = &advance;

    // The headline, then up to five lines, each shrunk to stay within the board they cover.
    const float lineY[] = {1.35f, 0.7f, 0.25f, -0.2f, -0.65f, -1.1f};
    for (int i = 0; i < 6; ++i) {
        GameObject& line =
            b.object(&stuff, "gameOverLine" + std::to_string(i), {0, kBoardY + lineY[i]});
        b.text(line, "", i == 0 ? 0.6f : 0.3f, kOverlayInk, 302).followsTextSize = i > 0;
        line.add<FitToWidth>().maxWidth = kGameOverLineWidth;
        auto& to = line.add<TimedObject>();
        to.textComponent = line.get<TextRenderer>();
        if (i == 0) to.additionalDelayAfter = 0.25f;
        tos.objects.push_back(&to);
    }
    // Under the moves of a won daily or weekly board: its picture and share text.
    GameObject& share = b.button(
        &stuff, "shareButton", {0, kBoardY - 2.65f}, "• share", 0.26f, {1.8f, 0.5f}, 303,
        [&gom] { gom.share(); }, nullptr, kOverlayInk);
    share.setActive(false);
    // Index 1 is the first line under the headline, so this has to come after the loop that fills
    // `objects`.
    tos.objects[1]->shareImage = &share;
    TextRenderer* nextLabel = nullptr;
    GameObject& next = b.button(
        &stuff, "nextGameButton", {0, kBoardY - 1.9f}, "• Ok", 0.3f, {2.2f, 0.6f}, 303,
        [&gom] { gom.buttonPressed(); }, &nextLabel, kOverlayInk);
    auto& nextTo = next.add<TimedObject>();
    nextTo.auxFunctionTarget = &boardRoot;
    nextTo.auxFunction = "checkAchievements";
    tos.objects.push_back(&nextTo);
    gom.button = &nextTo;
    gom.buttonLabel = nextLabel;
    gom.TOS = &tos;
    gom.stuff = &stuff;
    gom.backing = &backingSprite;
    stuff.setActive(false);
    return gom;
}

}  // namespace askew
