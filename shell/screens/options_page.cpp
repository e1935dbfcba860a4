#include "shell/screens/options_page.h"

#include <cmath>
#include <memory>

#include "platform/log.h"
#include "shell/difficulty_slider.h"
#include "shell/game_scene.h"
#include "shell/main_menu.h"
#include "ui/audio_manager.h"
#include "ui/color_palette.h"

namespace askew {

namespace {

constexpr int kOrder = 620;
constexpr float kRowH = 0.56f;
constexpr float kFont = 0.24f;
constexpr float kCardW = 4.5f;
constexpr float kLabelX = -kCardW / 2 + 0.3f;

TextRenderer& rowLabel(SceneBuilder& b, GameObject& page, const std::string& name,
                       const std::string& text, float y) {
    GameObject& o = b.object(&page, name, {kLabelX, y});
    TextRenderer& t = b.text(o, text, 0.2f, b.pal.textColor.withAlpha(0.7f), kOrder + 1,
                             Align::Left, kCardW - 0.6f);
    return t;
}

void nextPalette() {
    if (ColorPalette* p = ColorPalette::instance()) {
        p->nextPalette();
    } else {
        log("options: no colour palettes in this scene");
    }
}

}  // namespace

std::string volumeLabel(float volume) {
    return std::to_string(static_cast<int>(std::lround(volume * 100))) + "%";
}

OptionsPageView buildOptionsPage(SceneBuilder& b, GameObject& parent, MainMenuObject& menu,
                                 float loweredY) {
    const BoardPalette& pal = b.pal;
    const Color ink = pal.textColor;
    const Color card = lerp(pal.cameraBg, ink, 0.05f);
    OptionsPageView v;
    GameObject& page = b.object(&parent, "optionsMenu", {0, loweredY});
    v.root = &page;
    GameObject& backing = b.object(&page, "optionsBacking", {0, 0});
    b.sprite(backing, {kCardW, 9.0f}, card, kOrder, Shape::RoundedRectangle, 0.25f);
    b.collider(backing, {kCardW, 9.0f}, kOrder);

    VerticalStack stack(4.2f, 0.14f);
    GameObject& title = b.object(&page, "optionsTitle", {0, stack.take(0.7f)});
    b.text(title, "Options", 0.5f, ink, kOrder + 1);

    // Sound: a knob on a bar, the percentage beside it.
    rowLabel(b, page, "volumeLabel", "Sound", stack.take(0.26f));
    const float volY = stack.take(kRowH);
    constexpr float kBarScale = 5.f;  // the knob travels 0.3 of the bar's x-scale either way
    GameObject& bar = b.object(&page, "volumeBar", {-0.35f, volY});
    bar.transform().localScale = {kBarScale, 1};
    GameObject& line = b.object(&bar, "line", {0, 0});
    line.transform().localScale = {1 / kBarScale, 1};
    b.sprite(line, {kBarScale * 0.6f, 0.07f}, ink.withAlpha(0.35f), kOrder + 1,
             Shape::RoundedRectangle, 0.035f);
    GameObject& pct = b.object(&page, "volumeValue", {kCardW / 2 - 0.3f, volY});
    v.volumeText = &b.text(pct, "", kFont, ink, kOrder + 1, Align::Right, 0.9f);
    GameObject& knob = b.object(&page, "volume", {-0.35f, volY});
    b.sprite(knob, {0.34f, 0.34f}, ink, kOrder + 2, Shape::Circle);
    GameObject& dot = b.object(&knob, "dot", {0, 0});
    b.sprite(dot, {0.18f, 0.18f}, pal.selectedPieceColor, kOrder + 3, Shape::Circle);
    b.collider(knob, {0.7f, 0.5f}, kOrder + 4);
    auto& slider = knob.add<ZUISlider>();
    slider.bar = &bar;
    TextRenderer* pctText = v.volumeText;
    AudioManager* sound = AudioManager::instance();
    const float stored = AudioManager::storedVolume(sound ? sound->settings : nullptr);
    slider.startFraction = stored;
    pctText->text = volumeLabel(stored);
    // Placing the knob reports its place too; only a change is kept.
    auto last = std::make_shared<float>(stored);
    slider.onChange = [pctText, last](float f) {
        pctText->text = volumeLabel(f);
        if (f == *last) return;
        *last = f;
        if (AudioManager* am = AudioManager::instance()) am->SetVolume(f);
    };
    v.volumeKnob = &slider;

    // Toggles and the palette: full-width buttons the board and the palette relabel.
    rowLabel(b, page, "playLabel", "Play", stack.take(0.26f));
    const Vec2 size{kCardW - 0.6f, kRowH};
    const Color ground = card;
    v.hapticsButton = &b.zbutton(&page, "hapticsButton", {0, stack.take(kRowH)},
                                 "Haptic Feedback (off)", kFont, size, kOrder + 1, ink, ground,
                                 nullptr);
    v.faceModeButton = &b.zbutton(&page, "faceModeButton", {0, stack.take(kRowH)},
                                  "• Face Mode (off)", kFont, size, kOrder + 1, ink, ground,
                                  nullptr);
    v.paletteButton = &b.zbutton(&page, "paletteButton", {0, stack.take(kRowH)},
                                 "• change colours", kFont, size, kOrder + 1, ink, ground,
                                 nextPalette);

    // Sign-in: the platform's status and the button that starts it.
    rowLabel(b, page, "accountLabel", "Account", stack.take(0.26f));
    GameObject& status = b.object(&page, "signInStatus", {0, stack.take(0.3f)});
    v.signInStatus = &b.text(status, "", 0.2f, ink, kOrder + 1);
    status.add<FitToWidth>().maxWidth = kCardW - 0.6f;
    v.signInButton = &b.zbutton(&page, "signInButton", {0, stack.take(kRowH)}, "• sign in",
                                kFont, size, kOrder + 1, ink, ground,
                                [&menu] { menu.showLeaderboards(); });

    v.extras = &b.object(&page, "optionsExtras", {0, stack.bottom() - 0.1f});

    // The foot: back, and the version under it.
    const float backW = b.widthFor({"• back"}, 0.28f, 2.0f);
    GameObject& back = b.zbutton(&page, "optionsBackButton", {0, -3.55f}, "• back", 0.28f,
                                 {backW, 0.6f}, kOrder + 1, ink, ground,
                                 [&menu] { menu.hideOptions(); })
                           .gameObject();
    v.backButton = &back;
    GameObject& version = b.object(&page, "gameVersion", {0, -4.2f});
    b.text(version, kGameVersion, 0.16f, ink.withAlpha(0.55f), kOrder + 1);
    page.setActive(false);
    return v;
}

}  // namespace askew
