/*
 * Builds the introductions to the game's modes and the controls that open and advance them. The
 * page texts are constant tables, which pages() turns into panels stored in a TutorialManager, one
 * list per subject. A press on the dimming overlay asks the manager for the next step, the "?"
 * marker asks for the current mode's introduction, and the help button for the versus one. The
 * manager is created first because these handlers keep references to it, so it has to live as long
 * as they do.
 */
#include "shell/screens/tutorial_panels.h"

#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "shell/tutorial_indicator.h"
#include "shell/tutorial_manager.h"

namespace askew {

using namespace layout;

namespace {

// Over the board and the game-over display, under the in-game menu (Escape still opens it).
constexpr int kOrder = 350;

// One entry becomes one panel, so a page is added or removed here alone. The ranks 15 and 50 are
// plain words in the text and must be changed by hand along with the game's rules.
const std::vector<HelpPage> kRanked = {
    {"Ranked",
     "No game here starts from the usual position. Each side gets a random army on its two "
     "home ranks; only the kings keep their usual squares.",
     {}},
    {"Your rank",
     "The armies are balanced to your rank. Win and your rank goes up; lose and it comes "
     "down. At rank 50 both armies are worth the same.",
     {}},
    {"Why is black so strong?",
     "The higher you climb, the more material the computer gets. You start at 15 with the "
     "bigger army; from 50 on, black has it, and every win is earned.",
     {}},
    {"No draws",
     "A side that is stalemated loses, and when only the two kings are left, white loses. "
     "Play for the win!",
     {}},
    {"Help is at hand",
     "<b>undo</b> takes back your last move and the reply. <b>hint</b> lets the computer "
     "pick your move. <b>flip</b> turns the board round.",
     {}},
};

const std::vector<HelpPage> kDaily = {
    {"Daily",
     "One board a day, the same armies for every player. A new board arrives at midnight.",
     {}},
    {"Two games a day",
     "You can play the day's board twice. Win it in as few moves as you can: your best goes "
     "on the day's scores.",
     {}},
    {"Streaks",
     "Win on days in a row to build a streak. After seven, <b>pro streaks</b> open up: they "
     "count only wins inside a move limit that gets tighter as they grow.",
     {}},
};

// The streak of four here and the seven in kDaily are separate wordings; changing one does not
// touch the other.
const std::vector<HelpPage> kWeekly = {
    {"Weekly",
     "One board from Monday to Sunday, the same armies for every player. Take your time "
     "with it.",
     {}},
    {"Streaks",
     "Win the weekly board week after week to build a streak. After four in a row, weekly "
     "<b>pro streaks</b> open up, with their own move limit. Fewest moves tops the scores.",
     {}},
};

// Stands in for the body of the last freeplay page on devices that want clipboard controls.
const char* const kShareByMenu =
    "In the menu, <b>copy game</b> copies the game as text and <b>paste game</b> plays a copied "
    "game on the board, so a friend can pick up where you left off.";

// The sharing page has to stay last: buildTutorials() replaces the body of whatever entry is at
// the back.
const std::vector<HelpPage> kFreeplay = {
    {"Freeplay",
     "Practise at any strength you like. Drag the slider to pick the rank of the armies, up "
     "to the best rank you have reached.",
     {}},
    {"No pressure",
     "Freeplay games leave your rank alone. <b>reset board</b> draws new armies at the "
     "chosen rank.",
     {}},
    {"Share a game",
     "Ctrl+C copies the game as text; Ctrl+V plays a copied game on the board, so a friend "
     "can pick up where you left off.",
     {}},
};

// By the figures in the text, seven steps make about four points, so one step is a little over
// half a pawn.
const std::vector<HelpPage> kVersus = {
    {"Versus",
     "Two players, one device. White moves first, and the board turns after every move so "
     "each of you sees it the right way up.",
     {}},
    {"Set the balance",
     "The slider shares out the material: <b>black +7</b> tilts it seven steps of the rank "
     "scale towards black, about four points (a pawn is one, a queen nine); <b>white +7</b> "
     "the other way round. <b>reset board</b> draws new armies.",
     {}},
    {"Just for fun",
     "Versus games change no rank and earn no achievements. Tap <b>help</b> whenever you "
     "want this again.",
     {}},
};

// Not an introduction to a mode: the manager holds it in a list of its own. The words in bold name
// menu controls, so they have to match the labels there.
const std::vector<HelpPage> kSurrender = {
    {"Tough game?",
     "The computer has taken a lot of your pieces. There is no shame in starting afresh: "
     "open the <b>menu</b> and tap <b>surrender</b> twice.",
     {}},
    {"What it costs",
     "A surrender counts as a loss. In ranked your rank drops a little, so the next armies "
     "are a touch kinder.",
     {}},
};

// Numbers the panels from zero, so the five ranked pages become rankedTutorial0 to
// rankedTutorial4. They share one position and one sorting order, 352, above the dimming at 350
// and the prompt at 351, and would overlap if shown together. An empty table gives an empty list.
std::vector<GameObject*> pages(SceneBuilder& b, GameObject& parent, const std::string& name,
                               const std::vector<HelpPage>& texts) {
    std::vector<GameObject*> out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.push_back(&buildHelpPanel(b, parent, name + std::to_string(i), texts[i], {0, kBoardY},
                                      kOrder + 2));
    return out;
}

// Two levels are needed: the outer object carries the touch area and the component, the inner
// picture holds all that is drawn. Hiding the picture takes the "?" with it and leaves the outer
// object active.
TutorialIndicator& buildIndicator(SceneBuilder& b, GameObject& titleRow) {
    GameObject& obj = b.object(&titleRow, "tutorialIndicator", {0, kTitleAbove + 0.2f});
    GameObject& pic = b.object(&obj, "picture", {0, 0});
    constexpr float kSize = 0.27f;
    b.sprite(pic, {kSize, kSize}, b.pal.selectedPieceColor, 7, Shape::Circle);
    tintFromPalette(pic, &ColorPalette::Palette::selectedPieceColor);
    GameObject& mark = b.object(&pic, "mark", {0, 0});
    b.text(mark, "<b>?</b>", 0.2f, b.pal.invertedTextColor, 8);
    mark.tag = paletteTag::InvertedText;
    // Nearly twice the width of the 0.27 circle, so the small marker is easier to hit.
    b.touchArea(obj, {0.5f, 0.5f}, 8);
    auto& ind = obj.add<TutorialIndicator>();
    ind.sprite = &pic;
    // Hidden until a tutorial is still to come (setActive shows it): a mode whose tutorial
    // opens at once must not keep a "?" that nothing ever takes away.
    pic.setActive(false);
    return ind;
}

}  // namespace

// Needs board.titleRow to exist, as the marker and the help button are placed in it and so move
// with it.
TutorialManager& buildTutorials(SceneBuilder& b, GameObject& game, const BoardView& board) {
    GameObject& root = b.object(&game, "TutorialManager", {0, 0});
    auto& tm = root.add<TutorialManager>();
    tm.modeName = board.title;

    const float centreY = (kViewTop + kViewBottom) / 2;
    GameObject& dim = b.object(&root, "tutorialFade", {0, centreY});
    // Starts fully transparent; the manager keeps this sprite to fade it. The collider below has
    // the same 40 by 60 size, so a press anywhere on the dimming counts.
    tm.tutorialFade = &b.sprite(dim, {40, 60}, Color{0, 0, 0, 0}, kOrder);
    b.collider(dim, {40, 60}, kOrder);
    dim.add<ActionButton>().onPress = [&tm] { tm.nextTutorialStep(); };
    // The prompt rides on the dimming, so it goes when the tutorial ends.
    GameObject& prompt = b.object(&dim, "continueText", {0, kBoardY - 3.f - centreY});
    b.text(prompt, "tap anywhere to continue", 0.2f,
           kOverlayInk.withAlpha(TutorialManager::kPromptAlpha), kOrder + 1);
    prompt.setActive(false);
    tm.continueText = &prompt;
    dim.setActive(false);

    tm.rankingTutorial = pages(b, root, "rankedTutorial", kRanked);
    tm.dailyTutorial = pages(b, root, "dailyTutorial", kDaily);
    tm.weeklyTutorial = pages(b, root, "weeklyTutorial", kWeekly);
    // Without keys to copy and paste with (a phone), the in-game menu's controls do it.
    std::vector<HelpPage> freeplay = kFreeplay;
    if (b.scene.device().wantsClipboardControls()) freeplay.back().body = kShareByMenu;
    tm.freeplayTutorial = pages(b, root, "freeplayTutorial", freeplay);
    tm.versusTutorial = pages(b, root, "versusTutorial", kVersus);
    tm.surrenderTutorial = pages(b, root, "surrenderTutorial", kSurrender);

    // The marker sits just past the end of the mode's name.
    TutorialIndicator& ind = buildIndicator(b, *board.titleRow);
    // Its touch area stays with the object; only a shown marker opens the tutorial.
    ind.gameObject().add<ActionButton>().onPress = [&tm, &ind] {
        if (ind.enabled) tm.showModeTutorial();
    };
    tm.indicator = &ind;
    // Measures the name at the title's size from the board's left edge. A name 1.2 wide puts the
    // marker's centre 1.38 from that edge; with a radius of 0.135 the circle clears the text by
    // 0.045. The strings must match the titles on show, or the marker lands over the name or away
    // from it.
    auto after = [&b](const char* m) { return -kBoardHalf + b.textWidth(m, kTitleSize) + 0.18f; };
    tm.rankingTutorialBitX = after("ranked");
    tm.dailyTutorialBitX = after("daily");
    tm.weeklyTutorialBitX = after("weekly");
    tm.freeplayTutorialBitX = after("freeplay");

    const float helpW = b.widthFor({"• help"}, 0.2f, 0.7f);
    // Half the width is taken off so that the right edge meets the board's: a button 0.8 wide is
    // centred 0.4 inside it.
    tm.versusHelp =
        &b.button(board.titleRow, "versusHelpButton", {kBoardHalf - helpW / 2, kTitleAbove - 0.47f},
                  "• help", 0.2f, {helpW, 0.36f}, 6, [&tm] { tm.showVersusTutorial(); });
    // Starts hidden because the title row is built the same way for each mode; versus has this
    // button where the others have a marker position.
    tm.versusHelp->setActive(false);
    return tm;
}

}  // namespace askew
