/*
 * Asks the player, one mode at a time, which of two unfinished games to play on. openIfNeeded()
 * fills the card from the first unsettled board and remembers its key; a button then leads to
 * choose(), which passes the answer to the save under that key and looks for the next board.
 */
#include "shell/screens/board_choice_dialog.h"

#include "persistence/save_data.h"
#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"

namespace askew {

void BoardChoiceDialog::openIfNeeded() {
    // A call while a question is open changes nothing, so the texts and the remembered key keep
    // belonging together.
    if (showing_ || save == nullptr || everything == nullptr || save->unsettledBoards().empty()) return;
    const MergeConflict& c = save->unsettledBoards().front();
    // The key is copied because the button press comes after this reference is gone.
    mode_ = c.key;
    showing_ = true;
    title->text = "Two unfinished " + c.key + " games";
    mine->text = "This device: " + c.mineSummary;
    theirs->text = "Other device: " + c.theirsSummary;
    everything->setActive(true);
}

void BoardChoiceDialog::choose(bool takeTheirs) {
    if (!showing_) return;
    // Cleared before the last call below, which would return at once if the dialog still counted
    // as showing.
    showing_ = false;
    everything->setActive(false);
    // The answer goes in before the next look, as that again starts from the front of the
    // unsettled list.
    save->chooseBoard(mode_, takeTheirs);
    openIfNeeded();  // another mode may wait too
}

BoardChoiceDialog& buildBoardChoiceDialog(SceneBuilder& b, GameObject& game, SaveData& save) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 3.9f;
    constexpr float kInner = kCardW - 0.5f;
    constexpr int kOrder = 790;  // over the menus, under the sign-in dialog
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "BoardChoiceDialog", {0, 0});
    auto& dialog = root.add<BoardChoiceDialog>();
    dialog.save = &save;
    GameObject& everything = b.object(&root, "everything", {0, centreY});
    dialog.everything = &everything;
    GameObject& card = modalCard(b, everything, {kCardW, kCardH}, kOrder);

    // The rows take 3 * 0.5 + 2 * 0.62 = 2.74 of the card's 3.9, leaving 1.16 for edges and gaps;
    // another row needs a higher kCardH.
    VerticalStack stack(kCardH / 2 - 0.25f, 0.12f);
    GameObject& title = b.object(&card, "title", {0, stack.take(0.5f)});
    dialog.title = &b.text(title, "", 0.26f, ink, kOrder + 2);
    GameObject& mine = b.object(&card, "mine", {0, stack.take(0.5f)});
    dialog.mine = &b.text(mine, "", 0.16f, ink.withAlpha(0.85f), kOrder + 2, Align::Center, kInner);
    GameObject& theirs = b.object(&card, "theirs", {0, stack.take(0.5f)});
    dialog.theirs = &b.text(theirs, "", 0.16f, ink.withAlpha(0.85f), kOrder + 2, Align::Center, kInner);
    BoardChoiceDialog* d = &dialog;
    b.zbutton(&card, "keepThisBoardButton", {0, stack.take(0.62f)}, "play on this device's game", 0.2f,
              {kInner, 0.62f}, kOrder + 3, ink, ground, [d] { d->keepMine(); });
    b.zbutton(&card, "takeOtherBoardButton", {0, stack.take(0.62f)}, "play on the other device's game", 0.2f,
              {kInner, 0.62f}, kOrder + 3, ink, ground, [d] { d->takeTheirs(); });
    // Only the contents are hidden, so the dialog's own object stays active.
    everything.setActive(false);
    return dialog;
}

}  // namespace askew
