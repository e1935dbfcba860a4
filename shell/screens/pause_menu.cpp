/*
 * Builds the pause menu over the board and returns it hidden. The menu component sits on an outer
 * object and switches an inner root that holds everything visible, so it stays active while the
 * menu is closed. Most buttons call the component directly; surrender instead sends a named
 * message to the board after a second tap. The two toggles are handed out through the view without
 * a press action.
 */
#include "shell/screens/pause_menu.h"

#include "shell/game_menu.h"
#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "ui/twbutton.h"

namespace askew {

using namespace layout;

PauseMenuView buildPauseMenu(SceneBuilder& b, GameObject& game, const std::string& boardName) {
    PauseMenuView v;
    GameObject& menuObj = b.object(&game, "menu", {0, 0});
    auto& menu = menuObj.add<GameMenuObject>();
    GameObject& root = b.object(&menuObj, "menuRoot", {0, 0});
    menu.stuff = &root;
    v.menu = &menu;
    v.root = &root;
    const Color backingColor{0, 0, 0, 0.78f};
    // Buttons need an opaque ground that looks like the dimmed background, so the same 0.78 is
    // used for the mix: a channel of 0.9 becomes 0.9 * 0.22, about 0.2.
    const Color ground = lerp(b.pal.cameraBg, Color::black(), backingColor.a);
    GameObject& backing = b.object(&root, "menuBacking", {0, (kViewTop + kViewBottom) / 2});
    b.sprite(backing, {40, 60}, backingColor, 400);
    // Covers the whole window so that touches beside the buttons do not reach the board.
    b.collider(backing, {40, 60}, 400);
    GameObject& title = b.object(&root, "menuTitle", {0, kBoardY + 1.6f});
    b.text(title, "Paused", 0.5f, kOverlayInk, 401);

    constexpr float kFont = 0.28f;
    constexpr float kSmallFont = 0.24f;
    // Measures the confirmation text as well, since it replaces the shorter surrender label after
    // the first tap and must fit the same button.
    const float w = b.widthFor({"• tap again to surrender", "• save and quit"}, kFont, 2.8f);
    const Vec2 size{w, 0.55f};
    const Vec2 smallSize{w, 0.5f};
    VerticalStack stack(kBoardY + 0.7f + size.y / 2, 0.15f);
    b.zbutton(&root, "resumeButton", {0, stack.take(size.y)}, "• resume", kFont, size, 402,
              kOverlayInk, ground, [&menu] { menu.hide(); });
    // Surrender asks for a second tap; it sends its message to the board by name.
    GameObject& surrender = b.object(&root, "surrenderButton", {0, stack.take(size.y)});
    // Put together by hand from sprite, label and collider, because it carries a TWButton for the
    // confirmation. The ground is lightened by 12% towards the ink to give it a button's look.
    b.sprite(surrender, size, lerp(ground, kOverlayInk, 0.12f), 402, Shape::RoundedRectangle,
             size.y * 0.25f);
    GameObject& surrenderLabel = b.object(&surrender, "label", {0, 0});
    b.text(surrenderLabel, "• surrender", kFont, kOverlayInk, 403);
    b.collider(surrender, size, 403);
    auto& tw = surrender.add<TWButton>();
    // Must equal the name of the board's object, as the target is found by name and the compiler
    // cannot catch a mismatch.
    tw.target = boardName;
    tw.message = "Surrender";
    tw.requireConfirmation = true;
    tw.confirmationText = "• tap again to surrender";
    v.surrenderButton = &surrender;
    b.zbutton(&root, "quitButton", {0, stack.take(smallSize.y)}, "• save and quit", kSmallFont,
              smallSize, 402, kOverlayInk, ground, [&menu] { menu.quit(); });
    // The rows are taken from the stack only if they are made, so without them the toggles move up
    // and leave no hole.
    if (b.scene.device().wantsClipboardControls()) {
        b.zbutton(&root, "copyGameButton", {0, stack.take(smallSize.y)}, "• copy game",
                  kSmallFont, smallSize, 402, kOverlayInk, ground, [&menu] { menu.copyGame(); });
        b.zbutton(&root, "pasteGameButton", {0, stack.take(smallSize.y)}, "• paste game",
                  kSmallFont, smallSize, 402, kOverlayInk, ground, [&menu] { menu.pasteGame(); });
        GameObject& note = b.object(&root, "clipboardNote", {0, stack.take(smallSize.y)});
        menu.clipboardNote = &b.text(note, "", kSmallFont, kOverlayInk, 402);
    }
    // The two toggles stay hidden until the board shows them.
    v.faceModeButton = &b.zbutton(&root, "faceModeButton", {0, stack.take(smallSize.y)},
                                  "• Face Mode (off)", kSmallFont, smallSize, 402, kOverlayInk,
                                  ground, nullptr);
    v.hapticsButton = &b.zbutton(&root, "hapticsButton", {0, stack.take(smallSize.y)},
                                 "Haptic Feedback (off)", kSmallFont, smallSize, 402, kOverlayInk,
                                 ground, nullptr);
    root.setActive(false);
    return v;
}

}  // namespace askew
