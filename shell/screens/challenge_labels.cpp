/*
 * Builds the labels and the blocker that a ChallengeBridge drives, and stores a pointer to each in
 * the bridge. The texts start empty and the blocker starts hidden, so nothing shows until they are
 * filled in and switched on. The objects hang under different parents, the title row, the strip
 * and the board, and so move and hide with those rather than with the bridge's own object.
 */
#include "shell/screens/challenge_labels.h"

#include "shell/challenge_bridge.h"
#include "shell/game_scene.h"
#include "shell/widgets.h"

namespace askew {

using namespace layout;

ChallengeBridge& buildChallengeLabels(SceneBuilder& b, GameObject& game, GameObject& boardRoot,
                                      GameObject& titleRow, GameObject& strip, SaveData& save,
                                      const Clock& clock) {
    const ColorPalette::Palette& pal = b.pal;
    const float w = 2 * kBoardHalf;
    GameObject& co = b.object(&game, "challenges", {0, 0});
    auto& bridge = co.add<ChallengeBridge>(save, clock);

    // Centred on the board and wrapped at its full width, so right alignment ends the line at the
    // board's right edge.
    GameObject& streak = b.object(&titleRow, "streakText", {0, kInfoAbove + 0.1f});
    bridge.streakText = &b.text(streak, "", 0.2f, pal.textColor, 5, Align::Right, w);
    GameObject& pro = b.object(&titleRow, "proStreakText", {0, kInfoAbove - 0.2f});
    bridge.proStreakText = &b.text(pro, "", 0.2f, pal.textColor, 5, Align::Right, w);
    GameObject& proInfo = b.object(&titleRow, "proStreakTextInfo", {0, kInfoAbove - 0.45f});
    bridge.proStreakTextInfo =
        &b.text(proInfo, "", 0.15f, pal.textColor.withAlpha(0.7f), 5, Align::Right, w);
    GameObject& attempts = b.object(&strip, "remainingAttemptsText", {0, 0.42f});
    bridge.remainingAttemptsText =
        &b.text(attempts, "", 0.19f, pal.textColor.withAlpha(0.75f), 5);

    // The same sum as the board's border, so the blocker covers the frame as well as the squares;
    // change the two together.
    const float edge = w + 0.16f;
    for (GameObject* o : {&streak, &pro, &proInfo, &attempts}) {
        o->tag = paletteTag::Text;
        // Relies on each of the four objects having been given its text above.
        o->get<TextRenderer>()->followsTextSize = true;
    }
    GameObject& blocker = b.object(&boardRoot, "attemptsBlocker", {0, 0});
    b.sprite(blocker, {edge, edge}, pal.cameraBg.withAlpha(ColorPalette::kBlockerAlpha), 90, Shape::RoundedRectangle,
             0.08f);
    // Order 90 puts this collider above those of the pieces, which use 50; the button at 92 stays
    // above it in turn.
    b.collider(blocker, {edge, edge}, 90);
    GameObject& info = b.object(&blocker, "blockerInfo", {0, 0.5f});
    bridge.blockerInfo = &b.text(info, "", 0.24f, pal.textColor, 91, Align::Center, w - 0.4f);
    info.tag = paletteTag::Text;
    bridge.blockerInfo->followsTextSize = true;
    TextRenderer* buttonText = nullptr;
    // Made with an empty label and no press action; the bridge is handed both the button and its
    // label.
    GameObject& button = b.button(&blocker, "blockerButton", {0, -1.0f}, "", 0.24f,
                                  {w - 0.4f, 0.5f}, 92, nullptr, &buttonText);
    bridge.attemptsBlocker = &blocker;
    bridge.blockerButton = &button;
    bridge.blockerButtonInfo = buttonText;
    blocker.setActive(false);
    return bridge;
}

}  // namespace askew
