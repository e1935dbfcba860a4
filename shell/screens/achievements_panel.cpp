/*
 * Builds and runs a card that drops in over a dimmed backdrop and shows achievements a page at a
 * time. buildAchievementsPanel lays out the objects and stores their pointers in the component,
 * but leaves handler and frameRate null; until handler is set, show does nothing. After that show
 * and hide run the tweens, guarded by showing_, while the page buttons move the handler's page and
 * renderPage copies the result into the text rows. Card and backdrop animate under separate tween
 * owners, so each can be cancelled alone.
 */
#include "shell/screens/achievements_panel.h"

#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "ui/kettle_back_handler.h"
#include "ui/zbutton.h"

namespace askew {

namespace {
constexpr float kBack = 1.3f;  // how far the curves overshoot, as a share of the way
}

// Runs from 0 at t = 0 to 1 at t = 1, passing 1 on the way: it peaks near t = 0.62 at about 1.06.
// Over the card's 25 units from 18 down to -7 that is a dip of about 1.5 below the resting place.
float contentFallIn(float t) {
    float u = t - 1;
    return 1 + (kBack + 1) * u * u * u + kBack * u * u;
}

float contentPullOut(float t) {
    return (kBack + 1) * t * t * t - kBack * t * t;
}

void AchievementsPanel::awake() {
    gameObject().setAction("show", [this](const std::string&) { show(); });
    gameObject().setAction("hide", [this](const std::string&) { hide(); });
}

void AchievementsPanel::show() {
    // A repeated show must stop here, or it would push a second back entry for the one that hide
    // pops.
    if (showing_ || handler == nullptr || everything == nullptr) return;
    showing_ = true;
    if (auto* back = KettleBackHandler::backHandlerInstance)
        back->PushToBackStack([this] { hide(); });
    if (frameRate) frameRate->requestHigh();
    if (GCButton) {
        bool signedIn = handler->platform().signedIn();
        if (GCIcon) GCIcon->setActive(signedIn);
        if (signedIn) {
            GCButton->SetEnabled();
        } else {
            GCButton->SetDisabled();
        }
        GCButton->EnableCollider(signedIn);
        // Signed in, the icon takes the space left of the button; signed out it is hidden and the
        // button moves 0.32 left into that space.
        GCButton->transform().localPosition.x = signedIn ? -1.65f : -1.97f;
    }
    renderPage();
    everything->setActive(true);
    Tweener& tw = scene().tweens();
    // A closing tween may still be running under this owner. Left alone it would fight over the
    // card's height and then switch the card off through setInactive.
    tw.cancelOwner(content);
    Transform& c = content->transform();
    c.localPosition.y = kContentAboveY;
    tw.start(Tween::value(0, 1, 0.6f).withOwner(content).updated([&c](float t) {
        c.localPosition.y = kContentAboveY + (kContentShownY - kContentAboveY) * contentFallIn(t);
    }));
    if (fadeBG) {
        // Drops a closing fade too, whose completion would hide the backdrop and ask for the low
        // frame rate while the panel is open.
        tw.cancelOwner(&fadeBG->gameObject());
        fadeBG->gameObject().setActive(true);
        fadeBG->color = Color{0, 0, 0, 0};
        tweenColor(*fadeBG, Color{0, 0, 0, kBackdropAlpha}, 0.5f, Ease::OutCubic);
    }
}

void AchievementsPanel::hide() {
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    Tweener& tw = scene().tweens();
    tw.cancelOwner(content);
    Transform& c = content->transform();
    // Starts from wherever the card is now, so closing it halfway through its fall causes no jump.
    const float from = c.localPosition.y;
    tw.start(Tween::value(0, 1, 0.7f)
                 .withOwner(content)
                 .updated([&c, from](float t) {
                     c.localPosition.y = from + (kContentGoneY - from) * contentPullOut(t);
                 })
                 .completed([this] { setInactive(); }));
    if (fadeBG) {
        GameObject& bg = fadeBG->gameObject();
        tw.cancelOwner(&bg);
        // The fade outlasts the card's 0.7 seconds, so the low frame rate is asked for only once
        // both movements have had their time.
        tw.start(Tween::value(fadeBG->color.a, 0, 0.8f)
                     .withEase(Ease::OutCubic)
                     .withOwner(&bg)
                     .updated([this](float a) { fadeBG->color.a = a; })
                     .completed([this, &bg] {
                         bg.setActive(false);
                         if (frameRate) frameRate->requestLow();
                     }));
    } else if (frameRate) {
        frameRate->requestLow();
    }
}

void AchievementsPanel::setInactive() {
    if (everything) everything->setActive(false);
}

void AchievementsPanel::renderPage() {
    if (handler == nullptr) return;
    page_ = handler->renderPage();
    // Deals out the text one line per row. With two lines and eight rows, the first two rows get
    // the lines and the other six are set empty, which clears what a fuller page left behind.
    // Lines beyond the last row are dropped.
    auto fillRows = [](const std::vector<TextRenderer*>& rows, const std::string& text) {
        std::size_t at = 0;
        for (TextRenderer* row : rows) {
            std::size_t nl = text.find('\n', at);
            // On the last line nl is npos, and the huge count nl - at simply makes substr run to
            // the end of the text.
            row->text = at < text.size() ? text.substr(at, nl - at) : std::string();
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
    };
    fillRows(achievementRows, page_.achievementText);
    fillRows(descriptionRows, page_.descriptionText);
    if (btn_prev) btn_prev->setActive(page_.showPrev);
    if (btn_next) btn_next->setActive(page_.showNext);
    if (pctComplete) pctComplete->text = handler->completionText();
}

void AchievementsPanel::nextPage() {
    if (handler == nullptr) return;
    handler->nextPage();
    renderPage();
}

void AchievementsPanel::prevPage() {
    if (handler == nullptr) return;
    handler->prevPage();
    renderPage();
}

AchievementsPanel& buildAchievementsPanel(SceneBuilder& b, GameObject& game) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 8.9f;
    constexpr float kTextSize = 0.25f;
    constexpr float kPitch = 0.74f;
    constexpr float kListWidth = 5.f;  // wide enough never to wrap; only its left edge matters
    constexpr float kListLeft = -kCardW / 2 + 0.2f;
    constexpr float kDescriptionIndent = 0.44f;  // under the names, past their numbers
    constexpr int kOrder = 650;                  // over the main menu and its options page
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "AchievementsPanel", {0, 0});
    auto& panel = root.add<AchievementsPanel>();

    GameObject& bg = b.object(&root, "fadeBG", {0, centreY});
    panel.fadeBG = &b.sprite(bg, {40, 60}, Color{0, 0, 0, 0}, kOrder);
    b.collider(bg, {40, 60}, kOrder);  // nothing under the panel takes touches
    bg.setActive(false);

    // The holder sits 7 above centreY, so content at kContentShownY lands exactly on centreY.
    GameObject& everything =
        b.object(&root, "everything", {0, centreY - AchievementsPanel::kContentShownY});
    panel.everything = &everything;
    GameObject& content = b.object(&everything, "content", {0, AchievementsPanel::kContentShownY});
    panel.content = &content;
    overlayCard(b, content, {kCardW, kCardH}, kOrder + 1);

    GameObject& title = b.object(&content, "title", {0, kCardH / 2 - 0.5f});
    b.text(title, "Achievements", 0.42f, ink, kOrder + 2);

    const float rowY = kCardH / 2 - 1.05f;
    GameObject& pct = b.object(&content, "pctComplete", {0, rowY});
    panel.pctComplete =
        &b.text(pct, "", 0.22f, ink.withAlpha(0.8f), kOrder + 2, Align::Right, kCardW - 0.4f);
    // The platform button's two places are counted from this anchor.
    GameObject& gcAnchor = b.object(&content, "GCAnchor", {0.3f, rowY});
    ZButton& gc = b.zbutton(&gcAnchor, "GCButton", {-1.65f, 0}, "• online", 0.18f, {0.95f, 0.4f},
                            kOrder + 3, ink, ground, [&panel] {
                                if (panel.handler) panel.handler->platform().showAchievementsUI();
                            });
    gc.Text_DisableAlpha = 0.35f;  // still readable: it says what signing in would offer
    panel.GCButton = &gc;
    GameObject& icon = b.object(&gc.gameObject(), "GCIcon", {-0.62f, 0});
    b.sprite(icon, {0.22f, 0.22f}, b.pal.selectedPieceColor, kOrder + 3, Shape::Circle);
    tintFromPalette(icon, &ColorPalette::Palette::selectedPieceColor);
    panel.GCIcon = &icon;

    VerticalStack rows(rowY - 0.3f, 0);
    for (int i = 0; i < AchievementHandler::pageSize; ++i) {
        const float y = rows.take(kPitch);
        // A left-aligned text spans kListWidth about its object, so placing the object half that
        // width to the right of kListLeft starts the line at kListLeft.
        GameObject& name = b.object(&content, "achievement" + std::to_string(i),
                                    {kListLeft + kListWidth / 2, y + 0.12f});
        panel.achievementRows.push_back(
            &b.text(name, "", kTextSize, ink, kOrder + 2, Align::Left, kListWidth));
        GameObject& desc = b.object(&content, "description" + std::to_string(i),
                                    {kListLeft + kDescriptionIndent + kListWidth / 2, y - 0.17f});
        panel.descriptionRows.push_back(&b.text(desc, "", kTextSize, ink.withAlpha(0.75f),
                                                kOrder + 2, Align::Left, kListWidth));
    }

    const float buttonsY = -kCardH / 2 + 0.6f;
    const Vec2 size{1.3f, 0.5f};
    const float side = kCardW / 2 - 0.2f - size.x / 2;
    panel.btn_prev = &b.zbutton(&content, "btn_prev", {-side, buttonsY}, "‹ prev", 0.22f, size,
                                kOrder + 3, ink, ground, [&panel] { panel.prevPage(); })
                          .gameObject();
    b.zbutton(&content, "btn_back", {0, buttonsY}, "• back", 0.22f, size, kOrder + 3, ink, ground,
              [&panel] { panel.hide(); });
    panel.btn_next = &b.zbutton(&content, "btn_next", {side, buttonsY}, "next ›", 0.22f, size,
                                kOrder + 3, ink, ground, [&panel] { panel.nextPage(); })
                          .gameObject();
    // The root stays active; only the card here and the backdrop above start switched off, and
    // show turns both on.
    everything.setActive(false);
    return panel;
}

}  // namespace askew
