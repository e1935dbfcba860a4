/*
 * Builds the options page, hidden at its lowered place, and stacks its rows. `buildOptionsPage`
 * creates the controls at provisional heights and records each row with its height in `v.rows`;
 * `layoutOptionsPage` then walks that list from the top and places the rows that are switched on.
 * The order of the pushes is therefore the order on screen. The title, the back button and the
 * version have fixed places outside the list. The volume slider writes to the AudioManager, while
 * other controls are handed back through the view or call the menu.
 */
#include "shell/screens/options_page.h"

#include <cmath>
#include <memory>

#include "platform/log.h"
#include "shell/difficulty_slider.h"
#include "shell/game_scene.h"
#include "shell/main_menu.h"
#include "shell/widgets.h"
#include "ui/audio_manager.h"
#include "ui/color_palette.h"

namespace askew {

namespace {

constexpr int kOptionsOrder = 620;
constexpr float kRowH = 0.56f;
constexpr float kFont = 0.24f;
constexpr float kCardW = 4.5f;

constexpr float kHeadingH = 0.3f;
constexpr float kTop = 3.45f;
constexpr float kGap = 0.14f;

// A section heading, left-aligned with the rows under it.
GameObject& heading(SceneBuilder& b, GameObject& page, const std::string& name,
                    const std::string& text) {
    // The height of 0 is provisional; the caller has to push the heading to `v.rows` for it to get
    // its real one.
    GameObject& o = b.object(&page, name, {0, 0});
    o.tag = paletteTag::Text;
    b.text(o, text, 0.2f, b.pal.textColor.withAlpha(kQuietTextAlpha), kOptionsOrder + 1, Align::Left,
           kCardW - 0.6f);
    return o;
}

void nextPalette() {
    // A scene may have no palettes, in which case the press is only logged.
    if (ColorPalette* p = ColorPalette::instance()) {
        p->nextPalette();
    } else {
        log("options: no colour palettes in this scene");
    }
}

}  // namespace

std::string volumeLabel(float volume) {
    // Rounds to the nearest whole percent, where a plain cast would cut: 0.456 reads 46%, not 45%.
    return std::to_string(static_cast<int>(std::lround(volume * 100))) + "%";
}

OptionsPageView buildOptionsPage(SceneBuilder& b, GameObject& parent, MainMenuObject& menu,
                                 float loweredY) {
    const ColorPalette::Palette& pal = b.pal;
    const Color ink = pal.textColor;
    const Color card = lerp(pal.cameraBg, ink, 0.05f);
    OptionsPageView v;
    GameObject& page = b.object(&parent, "optionsMenu", {0, loweredY});
    v.root = &page;
    GameObject& backing = b.object(&page, "optionsBacking", {0, 0});
    b.sprite(backing, {kCardW, 9.0f}, card, kOptionsOrder, Shape::RoundedRectangle, 0.25f);
    // Repeats the mix used for `card` above, background with 0.05 of the text colour, so a palette
    // change recomputes the same shade. The two factors have to stay equal.
    tintFromPalette(backing, &ColorPalette::Palette::textColor, std::nullopt,
                    &ColorPalette::Palette::cameraBg, 0.05f);
    b.collider(backing, {kCardW, 9.0f}, kOptionsOrder);

    GameObject& title = b.object(&page, "optionsTitle", {0, 3.95f});
    b.text(title, "Options", 0.5f, ink, kOptionsOrder + 1);
    title.tag = paletteTag::Text;

    // Sound: a knob on a bar, the percentage beside it; the row moves as one.
    v.rows.push_back({&heading(b, page, "soundHeading", "Sound"), kHeadingH});
    GameObject& volumeRow = b.object(&page, "volumeRow", {0, 0});
    v.rows.push_back({&volumeRow, kRowH});
    constexpr float kBarScale = 5.f;  // the knob travels 0.3 of the bar's x-scale either way
    GameObject& bar = b.object(&volumeRow, "volumeBar", {-0.35f, 0});
    bar.transform().localScale = {kBarScale, 1};
    GameObject& line = b.object(&bar, "line", {0, 0});
    // Undoes the scale of the bar, so the line's size can be given in page units: 5 * 0.6 = 3
    // wide, which is the knob's travel of 1.5 to either side.
    line.transform().localScale = {1 / kBarScale, 1};
    line.tag = paletteTag::Text;
    b.sprite(line, {kBarScale * 0.6f, 0.07f}, ink.withAlpha(0.35f), kOptionsOrder + 1,
             Shape::RoundedRectangle, 0.035f);
    GameObject& pct = b.object(&volumeRow, "volumeValue", {kCardW / 2 - 0.75f, 0});
    v.volumeText = &b.text(pct, "", kFont, ink, kOptionsOrder + 1, Align::Right, 0.9f);
    pct.tag = paletteTag::Text;
    // The knob is a sibling of the bar, not a child, so the bar's stretch does not distort it;
    // both therefore need the same x of -0.35.
    GameObject& knob = b.object(&volumeRow, "volume", {-0.35f, 0});
    b.sprite(knob, {0.34f, 0.34f}, ink, kOptionsOrder + 2, Shape::Circle);
    knob.tag = paletteTag::UI;
    GameObject& dot = b.object(&knob, "dot", {0, 0});
    b.sprite(dot, {0.18f, 0.18f}, pal.selectedPieceColor, kOptionsOrder + 3, Shape::Circle);
    tintFromPalette(dot, &ColorPalette::Palette::selectedPieceColor);
    b.touchArea(knob, {0.7f, 0.5f}, kOptionsOrder + 4);
    auto& slider = knob.add<ZUISlider>();
    slider.bar = &bar;
    // Reaches 0.15 past either end of the line and lies one order under the knob's own area, so
    // where they overlap the knob comes first.
    b.touchArea(line, {kBarScale * 0.6f + 0.3f, 0.5f}, kOptionsOrder + 3);
    line.add<SliderTrack>().knob = &slider;
    // A copy of the pointer for the slider's callback, which outlives this function and so must
    // not refer to the local `v`.
    TextRenderer* pctText = v.volumeText;
    AudioManager* sound = AudioManager::instance();
    // Without an AudioManager a null settings pointer is passed, so the page can still be built.
    const float stored = AudioManager::storedVolume(sound ? sound->settings : nullptr);
    slider.startFraction = stored;
    pctText->text = volumeLabel(stored);
    // Placing the knob reports its place too; only a change is kept.
    auto last = std::make_shared<float>(stored);
    // The value last kept is shared through a pointer, so copies of this callback agree on it. The
    // label follows every report, but a value equal to the last one stops before SetVolume;
    // without that, merely placing the knob would store the volume.
    slider.onChange = [pctText, last](float f) {
        pctText->text = volumeLabel(f);
        if (f == *last) return;
        *last = f;
        if (AudioManager* am = AudioManager::instance()) am->SetVolume(f);
    };
    v.volumeKnob = &slider;

    // Toggles and the palette: full-width buttons the board and the palette relabel.
    v.rows.push_back({&heading(b, page, "playHeading", "Play"), kHeadingH});
    const Vec2 size{kCardW - 0.6f, kRowH};
    // Buttons sit on the card but take the background as their ground, as the palette
    // recolours them.
    const Color ground = pal.cameraBg;
    // Creates a full-width button and appends it as a row, so calling this sooner or later moves
    // the button up or down the page.
    auto button = [&](const std::string& name, const std::string& label,
                      std::function<void()> press) -> ZButton& {
        ZButton& z = b.zbutton(&page, name, {0, 0}, label, kFont, size, kOptionsOrder + 1, ink, ground,
                               std::move(press));
        v.rows.push_back({&z.gameObject(), kRowH});
        z.gameObject().tag = paletteTag::Text;
        return z;
    };
    v.hapticsButton = &button("hapticsButton", "Haptic Feedback (off)", nullptr);
    v.faceModeButton = &button("faceModeButton", "• Face Mode (off)", nullptr);
    // The colours and the text size share a row, so the page keeps its height.
    GameObject& looksRow = b.object(&page, "looksRow", {0, 0});
    v.rows.push_back({&looksRow, kRowH});
    // The usable width is 3.9, so each button is (3.9 - 0.1) / 2 = 1.9 wide and centred 1.0 from
    // the middle. The left one spans -1.95 to -0.05 and the right one 0.05 to 1.95.
    constexpr float kPairW = (kCardW - 0.6f - 0.1f) / 2, kPairX = (kCardW - 0.6f - kPairW) / 2;
    constexpr float kPairFont = 0.22f;
    // Unlike `button`, this adds no row: `looksRow` is already on the list and carries both
    // halves.
    auto half = [&](const std::string& name, float x, const std::string& label,
                    std::function<void()> press) -> ZButton& {
        ZButton& z = b.zbutton(&looksRow, name, {x, 0}, label, kPairFont, {kPairW, kRowH},
                               kOptionsOrder + 1, ink, ground, std::move(press));
        z.gameObject().tag = paletteTag::Text;
        return z;
    };
    v.paletteButton = &half("paletteButton", -kPairX, "• change colours", nextPalette);
    v.textSizeButton = &half("textSizeButton", kPairX, "• text: normal", nullptr);

    // Sign-in: the platform's status and the button that starts it.
    v.rows.push_back({&heading(b, page, "accountHeading", "Account"), kHeadingH});
    GameObject& status = b.object(&page, "signInStatus", {0, 0});
    v.signInStatus = &b.text(status, "", 0.2f, ink, kOptionsOrder + 1);
    status.tag = paletteTag::Text;
    // The status text varies in length, so it is fitted to the width of the rows.
    status.add<FitToWidth>().maxWidth = kCardW - 0.6f;
    v.rows.push_back({&status, 0.3f});
    v.signInButton = &button("signInButton", "• sign in", [&menu] { menu.showLeaderboards(); });

    v.extras = &b.object(&page, "optionsExtras", {0, 0});
    // Its height is 0 because it is only an anchor, but it still takes part in the stacking and
    // moves up or down with the rows above it.
    v.rows.push_back({v.extras, 0});

    // The foot: back, and the version under it.
    const float backW = b.widthFor({"• back"}, 0.28f, 2.0f);
    GameObject& back = b.zbutton(&page, "optionsBackButton", {0, -3.55f}, "• back", 0.28f,
                                 {backW, 0.6f}, kOptionsOrder + 1, ink, ground,
                                 [&menu] { menu.hideOptions(); })
                           .gameObject();
    v.backButton = &back;
    back.tag = paletteTag::Text;
    GameObject& version = b.object(&page, "gameVersion", {0, -4.2f});
    b.text(version, kGameVersion, 0.16f, ink.withAlpha(kQuietTextAlpha), kOptionsOrder + 1);
    version.tag = paletteTag::Text;
    page.setActive(false);
    // Must come after the last push to `v.rows`. The page is already off here, but the rows are
    // judged by their own switch, so they are still placed.
    layoutOptionsPage(v);
    return v;
}

void layoutOptionsPage(const OptionsPageView& v) {
    // A device without a vibrator gets no haptics row. This has to be settled before the loop, so
    // that the rows below close the gap.
    if (v.hapticsButton)
        v.hapticsButton->gameObject().setActive(v.root->scene().device().hasVibrator());
    VerticalStack stack(kTop, kGap);
    for (auto [row, height] : v.rows) {
        // A row that is off takes neither height nor gap. With all ten rows on, heights of 4.0 and
        // nine gaps of 0.14 run from 3.45 down to -1.81, well above the back button at -3.55;
        // without the haptics row they end 0.7 higher.
        if (row->activeSelf()) row->transform().localPosition.y = stack.take(height);
    }
}

}  // namespace askew
