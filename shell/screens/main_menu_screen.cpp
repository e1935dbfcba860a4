/*
 * Builds the main menu that covers the board, and keeps its captions and its buttons' hidden
 * places current. `buildMainMenu` makes the tree, puts seven buttons on a ButtonSlider strip and
 * returns the pointers in a MainMenuView, from which the other two functions work. A mode button
 * sends a message by name to the menu object, while the options and leaderboards buttons call
 * MainMenuObject directly. `fitMainMenuStrip` must run after the buttons are on the strip, and the
 * captions stay empty until `refreshMainMenuCaptions` is called.
 */
#include "shell/screens/main_menu_screen.h"

#include "shell/widgets.h"

#include "persistence/save_data.h"
#include "progression/army.h"
#include "progression/my_random.h"
#include "shell/button_slider.h"
#include "shell/game_scene.h"
#include "shell/main_menu.h"

namespace askew {

using namespace layout;

namespace {

constexpr int kOrder = 500;
constexpr float kModeW = 3.7f;
constexpr float kModeH = 0.8f;

struct ModeEntry {
    const char* mode;
    const char* action;
};
// This order is both that of the buttons from the top and that of `captions` in the view, so
// `refreshMainMenuCaptions` has to list its texts in the same order. The actions are sent as plain
// strings, so a misspelt one still compiles.
constexpr ModeEntry kModes[] = {{"ranked", "startRanked"},
                                {"daily", "startDaily"},
                                {"weekly", "startWeekly"},
                                {"freeplay", "startFreeplay"},
                                {"versus", "startVersus"}};

// A small chequer set askew, the game's emblem.
void buildEmblem(SceneBuilder& b, GameObject& root, float y) {
    GameObject& emblem = b.object(&root, "menuEmblem", {0, y});
    emblem.transform().localRotation = -12;
    const float cell = 0.22f;
    for (int i = 0; i < 4; ++i) {
        // Squares are numbered row by row from the top left: square 1 is at (0.11, 0.11) and
        // square 2 at (-0.11, -0.11).
        float x = (static_cast<float>(i % 2) - 0.5f) * cell;
        float cy = (0.5f - static_cast<float>(i / 2)) * cell;
        GameObject& sq = b.object(&emblem, "emblemSquare" + std::to_string(i), {x, cy});
        // Column equals row on one diagonal only, so squares 0 and 3 are light, 1 and 2 dark.
        bool light = (i % 2) == (i / 2);
        b.sprite(sq, {cell, cell}, light ? b.pal.tileLight : b.pal.tileDark, kOrder + 1);
        sq.tag = light ? paletteTag::LightTile : paletteTag::DarkTile;
    }
}

}  // namespace

MainMenuView buildMainMenu(SceneBuilder& b, GameObject& game, bool tallScreen) {
    const ColorPalette::Palette& pal = b.pal;
    const Color ink = pal.textColor;
    MainMenuView v;
    const float midY = (kViewTop + kViewBottom) / 2;
    GameObject& menuObj = b.object(&game, "mainMenu", {0, midY});
    auto& menu = menuObj.add<MainMenuObject>();
    menu.tallScreen = tallScreen;
    v.menu = &menu;
    GameObject& root = b.object(&menuObj, "mainMenuRoot", {0, 0});
    menu.stuff = &root;
    v.root = &root;

    // Over the board, which waits behind it.
    GameObject& backing = b.object(&root, "mainMenuBacking", {0, 0});
    b.sprite(backing, {40, 60}, pal.cameraBg, kOrder);
    backing.tag = paletteTag::ColoredBacking;
    // Takes the touches that miss the buttons, so they do not reach the board behind the menu.
    b.collider(backing, {40, 60}, kOrder);

    buildEmblem(b, root, 3.5f);
    GameObject& title = b.object(&root, "menuGameTitle", {0, 2.85f});
    b.text(title, "Askew Chess", 0.62f, ink, kOrder + 1);
    GameObject& tagline = b.object(&root, "menuTagline", {0, 2.3f});
    b.text(tagline, "no game starts the same", 0.2f, ink.withAlpha(kQuietTextAlpha), kOrder + 1);
    title.tag = tagline.tag = paletteTag::Text;

    GameObject& stripObj = b.object(&root, "mainMenuStrip", {0, 0});
    auto& strip = stripObj.add<ButtonSlider>();
    // Quicker than the board's strip: the options page waits for the last button.
    strip.hideTime = 0.45f;
    strip.hideDelay = 0.04f;
    strip.showTime = 0.4f;
    strip.showDelay = 0.04f;
    menu.buttonSlider = &strip;
    v.strip = &strip;

    const Color ground = pal.cameraBg;
    // Five buttons of 0.8 with gaps of 0.16 fill 4.64, from 1.85 down to -2.79; the row of small
    // buttons follows from the same stack.
    VerticalStack stack(1.85f, 0.16f);
    for (std::size_t i = 0; i < 5; ++i) {
        const ModeEntry& m = kModes[i];
        // The press action captures this string by value, so it does not depend on the loop's
        // variables when the button is pressed later.
        const std::string action = m.action;
        ZButton& button = b.zbutton(&stripObj, std::string(m.mode) + "ModeButton",
                                    {0, stack.take(kModeH)}, m.mode, 0.32f, {kModeW, kModeH},
                                    kOrder + 2, ink, ground,
                                    [&menuObj, action] { menuObj.send(action); });
        // The mode's name moves up a little to make room for the caption under it.
        button.text->transform().localPosition.y = 0.1f;
        GameObject& caption = b.object(&button.gameObject(), "caption", {0, -0.2f});
        v.captions[i] = &b.text(caption, "", 0.16f, ink.withAlpha(kQuietTextAlpha), kOrder + 4);
        button.gameObject().tag = caption.tag = paletteTag::Text;
        button.additionalText.push_back(v.captions[i]);
        // The hidden place is not set here: `fitMainMenuStrip` works it out for the whole strip at
        // the end of the build.
        SlidableButton s;
        s.button = &button.gameObject();
        strip.slidableButtons.push_back(s);
    }

    // Options and leaderboards side by side under the modes, each as wide as its label.
    constexpr float kSmallFont = 0.24f;
    const float rowY = stack.take(0.55f) - 0.1f;
    const float optW = b.widthFor({"• options"}, kSmallFont, 1.6f);
    const float lbW = b.widthFor({"• leaderboards"}, kSmallFont, 1.6f);
    const float gap = 0.2f;
    // Centres the pair as a whole, not either button. With widths 1.6 and 2.0 the row is 3.8 wide
    // and starts at -1.9, so the centres fall at -1.1 and 0.9 and the row ends at 1.9.
    const float left = -(optW + gap + lbW) / 2;
    v.optionsButton = &b.zbutton(&stripObj, "optionsMenuButton", {left + optW / 2, rowY},
                                 "• options", kSmallFont, {optW, 0.55f}, kOrder + 2, ink, ground,
                                 [&menu] { menu.goToOptions(); })
                           .gameObject();
    v.leaderboardsButton =
        &b.zbutton(&stripObj, "leaderboardsButton", {left + optW + gap + lbW / 2, rowY},
                   "• leaderboards", kSmallFont, {lbW, 0.55f}, kOrder + 2, ink, ground,
                   [&menu] { menu.showLeaderboards(); })
             .gameObject();
    menu.optionsMenuButton = v.optionsButton;
    v.optionsButton->tag = v.leaderboardsButton->tag = paletteTag::Text;
    for (GameObject* o : {v.optionsButton, v.leaderboardsButton}) {
        SlidableButton s;
        s.button = o;
        strip.slidableButtons.push_back(s);
    }
    // Lies under the strip's object but is not in `slidableButtons`, so buttons added below it get
    // a hidden place from `fitMainMenuStrip` only if they are put on that list too.
    v.extras = &b.object(&stripObj, "mainMenuExtras", {0, rowY - 0.75f});
    GameObject& notice = b.object(&root, "mainMenuNotice", {0, rowY - 1.3f});
    b.text(notice, "", 0.2f, ink, kOrder + 4, Align::Center, layout::kContentWidth);
    notice.tag = paletteTag::Text;
    v.notice = &notice.add<Notice>();
    menu.notice = v.notice;

    // The page has to start at the lowered height that goes with the `tallScreen` value given to
    // the menu above.
    const float lowered =
        tallScreen ? MainMenuObject::kOptionsLoweredTall : MainMenuObject::kOptionsLowered;
    v.options = buildOptionsPage(b, menuObj, menu, lowered);
    menu.optionsMenu = v.options.root;
    fitMainMenuStrip(v, kViewWidth);
    return v;
}

// Reads the buttons' present places and sizes, so it can be called again for another window width
// or after buttons were added. A view without a strip is left alone.
void fitMainMenuStrip(const MainMenuView& v, float visibleWidth) {
    if (v.strip == nullptr) return;
    for (SlidableButton& s : v.strip->slidableButtons) {
        if (s.button == nullptr) continue;
        const BoxCollider* c = s.button->get<BoxCollider>();
        // A button without a collider counts as 4 wide.
        const float half = c ? c->size.x / 2 : 2;
        // From its open place to just past the left edge.
        const float open = v.strip->isVisible ? s.button->transform().localPosition.x : s.openPos;
        // `closePos` is an offset from the open place, not a position. For a window 5 wide and a
        // button 3.7 wide, the target is -(2.5 + 1.85 + 0.3) = -4.65; a button open at 0 gets
        // -4.65, and one open at 1 gets -5.65, which ends at the same spot.
        s.closePos = -(visibleWidth / 2 + half + 0.3f) - open;
    }
    v.strip->refitHidden();
}

void refreshMainMenuCaptions(const MainMenuView& v, SaveData& save, const Clock& clock) {
    MyRandom seeds(clock);
    const auto won = [&save](const char* key, int32_t seed) {
        // The last win is stored as the seed of its day or week, so equality with the current seed
        // means this period's board is already won.
        return save.GetInt(key, -1) == seed ? " √" : "";
    };
    // A streak still running: its last win this period or the one before.
    const auto streak = [&save](const std::string& mode, int32_t now, int32_t before) {
        const int32_t n = save.HasKey(mode + "Streak") ? save.GetInt(mode + "Streak", 0) : 0;
        const int32_t last = save.HasKey(mode + "StreakLastWin") ? save.GetInt(mode + "StreakLastWin", 0) : 0;
        // With a count of 3 and the last win in the previous period this gives " · streak 3",
        // though no tick is shown yet; an older win gives nothing, even while the old count is
        // still stored.
        if (n < 1 || (last != now && last != before)) return std::string();
        return " · streak " + std::to_string(n);
    };
    // Looked at, not read: a read would store the rank, and the first ranked board tells
    // itself from the later ones by the rank not being stored yet.
    const int32_t rank = save.HasKey("playerRank") ? save.GetInt("playerRank", 15) : 15;
    // The entries match the buttons by position alone, in the order of `kModes`.
    const std::string captions[5] = {
        "your rank: " + std::to_string(rank),
        seeds.getDayTitle(0) + won("dailyStreakLastWin", seeds.getDailySeed(0)) +
            streak("daily", seeds.getDailySeed(0), seeds.getDailySeed(1)),
        seeds.getWeekTitle(0) + won("weeklyStreakLastWin", seeds.getWeeklySeed(0)) +
            streak("weekly", seeds.getWeeklySeed(0), seeds.getWeeklySeed(1)),
        "any rank up to " + std::to_string(save.GetInt("highscoreSpread", INT_TO_RANK(-20))),
        "two players, one device"};
    for (std::size_t i = 0; i < v.captions.size(); ++i) {
        // A caption that was never built is a null pointer and is passed over.
        if (v.captions[i]) v.captions[i]->text = captions[i];
    }
}

}  // namespace askew
