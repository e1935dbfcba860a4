/*
 * Lists earlier copies of the save and lets the player go back to one. `open` shows the panel with
 * its rows hidden and asks the platform, whose answer reaches `show` through a callback; `show`
 * fills the rows, and a tap on one calls `restore`, which hands that copy's bytes to the save and
 * closes the panel on success. Row `i` on screen stands for `copies_[i]`, and `showing_` decides
 * whether an answer or a close still counts.
 */
#include "shell/screens/kept_copies_panel.h"

#include <ctime>

#include "persistence/save_data.h"
#include "shell/game_scene.h"
#include "shell/online_platform.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "ui/kettle_back_handler.h"

namespace askew {

std::string keptCopyLine(const KeptCopy& copy) {
    const std::time_t seconds = static_cast<std::time_t>(copy.modifiedMillis / 1000);
    std::tm utc{};
    char when[32] = "";
    // A time that cannot be converted leaves `when` empty, and the rest of the text is still
    // shown.
    if (gmtime_r(&seconds, &utc)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
    // Two lines, to fit a phone: when and where, then what it holds.
    std::string what = copy.description, where;
    // The last match is the one that splits: "rank 26 · 14 games · on kim" gives " · on kim" for
    // the first line and "rank 26 · 14 games" for the second. Without a match `where` stays empty.
    if (const auto at = what.rfind(" \u00b7 on "); at != std::string::npos) {
        where = what.substr(at);
        what.resize(at);
    }
    return std::string(when) + where + "\n" + what;
}

void KeptCopiesPanel::open() {
    if (showing_ || platform == nullptr || everything == nullptr) return;
    showing_ = true;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PushToBackStack([this] { close(); });
    everything->setActive(true);
    for (ZButton* r : rows) r->gameObject().setActive(false);
    message->text = "Asking the cloud...";
    // The answer may come after the panel was destroyed or closed. The weak pointer is tested
    // first, since reading `showing_` on a destroyed panel would already be invalid.
    platform->keptCopies([this, alive = std::weak_ptr<int>(alive_)](std::vector<KeptCopy> copies) {
        if (!alive.expired() && showing_) show(std::move(copies));
    });
}

void KeptCopiesPanel::show(std::vector<KeptCopy> copies) {
    copies_ = std::move(copies);
    // Copies beyond the number of rows are dropped from the end, so the index of a visible row is
    // valid in `copies_`.
    if (copies_.size() > rows.size()) copies_.resize(rows.size());
    message->text = copies_.empty() ? "No earlier copies are kept for this account."
                                    : "Tap one to play on from it. Achievements stay.";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->gameObject().setActive(i < copies_.size());
        if (i < copies_.size() && rows[i]->text) rows[i]->text->text = keptCopyLine(copies_[i]);
    }
}

void KeptCopiesPanel::restore(std::size_t i) {
    if (i >= copies_.size() || save == nullptr) return;
    const bool ok = save->restoreCopy(copies_[i].bytes);
    if (!ok) {
        // The panel stays open after a failure, so the player can read this and try another row.
        message->text = "That copy cannot be read; nothing changed.";
        return;
    }
    close();
}

void KeptCopiesPanel::close() {
    // A second call does nothing, so one opening is matched by one PopStack.
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    if (everything) everything->setActive(false);
}

KeptCopiesPanel& buildKeptCopiesPanel(SceneBuilder& b, GameObject& game, OnlinePlatform& platform,
                                      SaveData& save) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 6.3f;
    constexpr float kInner = kCardW - 0.5f;
    constexpr int kOrder = 780;  // over the options page, under the sign-in dialog
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "KeptCopiesPanel", {0, 0});
    auto& panel = root.add<KeptCopiesPanel>();
    panel.platform = &platform;
    panel.save = &save;
    GameObject& everything = b.object(&root, "everything", {0, centreY});
    panel.everything = &everything;
    GameObject& card = modalCard(b, everything, {kCardW, kCardH}, kOrder);

    // Title, message, four rows and the back button take 4.82, and the six gaps between them 0.72:
    // 5.54 of the card's 6.3. Raising kRows means raising kCardH as well.
    VerticalStack stack(kCardH / 2 - 0.25f, 0.12f);
    GameObject& title = b.object(&card, "title", {0, stack.take(0.5f)});
    b.text(title, "Earlier copies", 0.4f, ink, kOrder + 2);
    GameObject& message = b.object(&card, "message", {0, stack.take(0.5f)});
    panel.message = &b.text(message, "", 0.2f, ink.withAlpha(0.85f), kOrder + 2, Align::Center, kInner);
    KeptCopiesPanel* p = &panel;
    for (std::size_t i = 0; i < KeptCopiesPanel::kRows; ++i) {
        ZButton& row = b.zbutton(&card, "keptCopy" + std::to_string(i), {0, stack.take(0.8f)}, "", 0.16f,
                                 {kInner, 0.8f}, kOrder + 3, ink, ground, [p, i] { p->restore(i); });
        panel.rows.push_back(&row);
    }
    b.zbutton(&card, "keptCopiesCloseButton", {0, stack.take(0.62f)}, "• back", 0.22f, {kInner, 0.62f},
              kOrder + 3, ink, ground, [p] { p->close(); });
    everything.setActive(false);
    return panel;
}

}  // namespace askew
