/*
 * Builds the complete game scene and connects its parts. Views, panels and optional services are
 * created under one inactive root, then the board controller is added with the finished set of
 * services, and the buttons are given callbacks into it. Switching the root on wakes the
 * components, after which the frame-rate and sound services are taken from the controller's
 * context and handed round. Features whose save, clock, platform or main menu is absent are left
 * out, so their pointers in the returned scene stay null. The order of the steps matters, since
 * later builders read what earlier ones have stored.
 */
#include "shell/game_scene.h"
#include "shell/keyboard_play.h"

#include <memory>
#include <optional>

#include "ui/kettle_back_handler.h"
#include "shell/challenge_bridge.h"
#include "shell/main_menu.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/achievements_panel.h"
#include "shell/screens/friends_panel.h"
#include "shell/screens/kept_copies_panel.h"
#include "shell/screens/board_choice_dialog.h"
#include "shell/screens/board_view.h"
#include "shell/screens/challenge_labels.h"
#include "shell/screens/control_strip.h"
#include "shell/screens/difficulty_control.h"
#include "shell/screens/first_launch_quiz.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/main_menu_screen.h"
#include "shell/screens/pause_menu.h"
#include "shell/screens/piece_rows.h"
#include "shell/screens/player_page.h"
#include "shell/share_card.h"
#include "shell/screens/screen_layout.h"
#include "shell/screens/game_leaderboard.h"
#include "services/kettle_achievements.h"
#include "services/kettle_sign_in_buttons.h"
#include "shell/online_platform.h"
#include "shell/platform_link.h"
#include "shell/screens/platform_leaderboard.h"
#include "shell/screens/server_contact_idle.h"
#include "shell/screens/sign_in_dialog.h"
#include "shell/screens/cloud_badge.h"
#include "services/askew_online_social.h"
#include "shell/online_platform.h"
#include "shell/screens/tutorial_panels.h"
#include "shell/tutorial_indicator.h"
#include "shell/text_size.h"
#include "shell/tutorial_manager.h"

namespace askew {

// Starting is left to an update, when the scene is already awake. The name is cleared before the
// call, so one request starts one mode; a name set later starts on a following update.
void ModeStarter::update(float) {
    if (board == nullptr || mode.empty()) return;
    std::string m = mode;
    mode.clear();
    board->startMode(m);
}

// The match is exact and case-sensitive, so an empty or differently capitalised name is refused.
bool isModeName(const std::string& m) {
    return m == "ranked" || m == "daily" || m == "weekly" || m == "freeplay" || m == "versus";
}

namespace {

// A square takes the palette's tile colour and marks; a mark it shows keeps showing, in the
// new palette's colour.
void paintSquare(GameObject& square, Color tile, const ColorPalette::Palette& p) {
    auto* s = square.get<cgSquareScript>();
    SpriteRenderer* r = square.get<SpriteRenderer>();
    // An object without the square script has no marks to carry over, so its sprite simply takes
    // the tile colour.
    if (s == nullptr) {
        if (r) r->color = tile;
        return;
    }
    // Read before the loop, which overwrites the very fields this colour is compared with.
    const Color shown = s->shownColor();
    // Pairs the address of each mark's colour on the square with its replacement, so that one loop
    // can both recognise the mark on show and update the field.
    const std::pair<Color*, Color> marks[] = {{&s->recentMoveColor, p.tileRecentMove},
                                              {&s->legalMoveToColor, p.tileLegalMove},
                                              {&s->selectedPieceColor, p.selectedPieceColor},
                                              {&s->checkedPieceColor, p.checkedPieceColor},
                                              {&s->tookPieceColor, p.tookPieceColor}};
    Color next = tile;
    for (auto [field, colour] : marks) {
        // A square showing its old legal-move colour goes on to the new legal-move colour. The
        // second test keeps a plain square plain when a mark happens to have the same colour as
        // the tile. If two marks share the shown colour, the later one in the list decides.
        if (shown == *field && shown != s->startColor) next = colour;
        *field = colour;
    }
    // Replaced after the loop, because the loop needs the old tile colour to tell a marked square
    // from a plain one.
    s->startColor = tile;
    if (r) r->color = next;
}

ColorPalette& buildColorPalette(SceneBuilder& b, GameObject& game, const GameSceneOptions& opt,
                                const GameScene& out) {
    auto& palette = b.object(&game, "ColorPalette", {0, 0}).add<ColorPalette>();
    palette.settings = opt.settings;
    palette.setSquareColors = paintSquare;
    // The blocker exists only if this scene built its own challenge labels, so the palette has to
    // be built after them.
    if (out.challenges && out.challenges->attemptsBlocker)
        palette.attemptsBlocker = out.challenges->attemptsBlocker->get<SpriteRenderer>();
    return palette;
}

Camera& buildCamera(SceneBuilder& b, GameObject& game) {
    // The frame is worked out from the screen size at build time and gives the camera both its
    // centre and its world size.
    ScreenFrame f = frameFor(b.scene.screenSize());
    GameObject& camObj = b.object(&game, "Main Camera", f.centre);
    camObj.tag = "MainCamera";
    Camera& cam = camObj.add<Camera>();
    cam.worldSize = f.worldSize;
    cam.fit = CameraFit::Contain;
    cam.background = b.pal.cameraBg;
    return cam;
}

// Untap catcher: under everything, over the whole screen.
UntapObject& buildUntapCatcher(SceneBuilder& b, GameObject& game) {
    GameObject& untap = b.object(&game, "unTapObject", {0, 0});
    b.collider(untap, {100, 100}, -100);
    auto& u = untap.add<UntapObject>();
    // It starts switched off, so it takes no touches until something activates it; the controller
    // receives it as unTapObject.
    untap.setActive(false);
    return u;
}

// The face-mode and haptics toggles live on the options page when there is a main menu,
// otherwise in the in-game menu.
struct Toggles {
    ZButton* faceModeButton = nullptr;
    ZButton* hapticsButton = nullptr;
};

// Hands the controller the scene objects it drives. It runs while the game root is still inactive,
// so the fields are in place when the controller wakes. The pointers are borrowed from the scene.
void wireController(cgChessBoardScript& board, const BoardView& view, const ControlStripView& strip,
                    const PauseMenuView& menu, Toggles toggles, GameOverManager& gameOver,
                    GameObject& untap) {
    board.chessboard = view.root;
    board.border = view.border;
    board.flipTarget = view.flip;
    board.fillbar = view.fillbar;
    // The bar's full length is the whole board width, twice the half width.
    board.fillbarFullScale = 2 * layout::kBoardHalf;
    board.undoButton = strip.undoButton;
    board.undoButtonText = strip.undoText;
    board.undoBackdrop = strip.undoBackdrop;
    board.scoresButton = view.scoresButton;
    board.surrenderButton = menu.surrenderButton;
    board.unTapObject = &untap;
    board.helpBubble = view.helpBubble;
    board.takenReferencePiece = view.taken;
    board.whiteCapturedTray = view.whiteCapturedTray;
    board.blackCapturedTray = view.blackCapturedTray;
    board.faceDisplay = view.face;
    // Both toggles are dereferenced here without a check, so the caller must supply a pair, from
    // the pause menu or from the options page.
    board.faceModeButton = &toggles.faceModeButton->gameObject();
    board.faceModeButtonText = toggles.faceModeButton->text;
    board.faceModeActivator = view.faceModeActivator;
    board.hapticsButton = &toggles.hapticsButton->gameObject();
    board.hapticsButtonText = toggles.hapticsButton->text;
    board.modeName = view.title;
    board.infoText = view.info;
    board.gameOverManager = &gameOver;
    board.menu = &menu.menu->gameObject();
}

// Frame-rate requests and tap sounds of the views go through the controller's services.
void shareServices(GameObject& game, cgChessBoardScript& board) {
    // The services come from the controller's own context and not from the options passed to the
    // scene, so the views share what the controller uses. The tree is walked as it stands at the
    // time of the call.
    const BoardContext& ctx = board.context();
    std::vector<ActionButton*> buttons;
    collectInChildren(game, buttons);
    for (ActionButton* ab : buttons) ab->sounds = ctx.sounds;
    std::vector<ZButton*> zbuttons;
    collectInChildren(game, zbuttons);
    BoardSounds* sounds = ctx.sounds;
    // The sound goes in front of the button's existing actions, so it is asked for before an
    // action can close the screen. The callback keeps the pointer, so the sound service has to
    // last as long as the buttons.
    for (ZButton* z : zbuttons)
        z->ButtonAction.insert(z->ButtonAction.begin(), [sounds] { sounds->PlayUITapSound(); });
    std::vector<cgChessPieceScript*> pieces;
    collectInChildren(game, pieces);
    for (cgChessPieceScript* v : pieces) v->frameRate = ctx.frameRate;
}

// Who is signed in, and what the account button offers.
void refreshAccountRow(const OptionsPageView& page, SignInService* signIn) {
    // Without a sign-in service the status line is emptied and the button's caption is left as it
    // was.
    page.signInStatus->text = signIn ? signIn->statusLine() : "";
    if (signIn && page.signInButton->text)
        page.signInButton->text->text = signIn->isSignedIn() ? "• account" : "• sign in";
}

// Screens that show progress read it again when a copy from another device was merged in.
class ProgressWatcher final : public Component {
  public:
    // The scene is held by value, as a set of pointers taken at construction. A screen stored in
    // the caller's copy afterwards would not be seen here, so the watcher has to be added once the
    // others are in place.
    ProgressWatcher(SaveData& save, GameScene scene) : save_(save), scene_(std::move(scene)) {}
    void awake() override {
        subscription_ = save_.ProgressMerged.subscribe([this] { refresh(); });
    }
    // A choice the load left waiting comes before any play.
    void start() override {
        if (scene_.boardChoice) scene_.boardChoice->openIfNeeded();
    }
    // The subscribed callback captures this component, so it must be removed before the component
    // goes; otherwise the next merge would call into a destroyed object.
    void onDestroy() override { save_.ProgressMerged.unsubscribe(subscription_); }

  private:
    void refresh() {
        // The handler reloads first, because the achievements panel draws from that same handler
        // and would otherwise show the state from before the merge.
        if (scene_.achievements) scene_.achievements->handler().reloadFromSave();
        // A hidden panel is not redrawn here; the reload above has already brought its data up to
        // date.
        if (scene_.achievementsPanel && scene_.achievementsPanel->showing())
            scene_.achievementsPanel->renderPage();
        if (scene_.playerPage) scene_.playerPage->render();
        // Running the menu's own show callback refreshes its captions and the account row without
        // reopening the menu.
        if (scene_.mainMenu && scene_.mainMenu->showing && scene_.mainMenu->onShow)
            scene_.mainMenu->onShow();
        // A merge can leave a choice of boards open as well, so the check made at the start is
        // repeated.
        if (scene_.boardChoice) scene_.boardChoice->openIfNeeded();
    }
    // A reference, so the save store must outlive the scene.
    SaveData& save_;
    GameScene scene_;  // the screens, as built
    KettleEvent<>::Subscription subscription_ = 0;
};

// The main menu drives the board and the in-game menu leads back to it.
MainMenuObject& wireMainMenu(const MainMenuView& view, cgChessBoardScript* board,
                             GameMenuObject& gameMenu, const GameSceneOptions& opt) {
    MainMenuObject& mm = *view.menu;
    mm.game = board;
    mm.save = opt.save;
    mm.clock = opt.clock;
    mm.services = opt.shell;
    mm.showAtStart = opt.mainMenu == GameSceneOptions::MainMenu::Shown;
    // The captions are computed from both the progress and the time, so without either one the
    // show callback is not set.
    if (opt.save && opt.clock) {
        SaveData* save = opt.save;
        const Clock* clock = opt.clock;
        // The view is copied into the callback: the caller's view is a local of buildGameScene and
        // is gone by the time the menu is shown.
        mm.onShow = [view, save, clock, signIn = opt.shell.signIn] {
            refreshMainMenuCaptions(view, *save, *clock);
            refreshAccountRow(view.options, signIn);
        };
    }
    // The account row is refreshed before the page is laid out, so the layout works with the
    // current texts.
    mm.onOptions = [view, signIn = opt.shell.signIn] {
        refreshAccountRow(view.options, signIn);
        layoutOptionsPage(view.options);
    };
    // With these two links the back key can tell whether the main menu or its options page is up,
    // and quitting a game leads back to the menu.
    gameMenu.menu = view.root;
    gameMenu.mainMenu = &mm;
    return mm;
}

// Two buttons in one row of the options page's extras, as wide together as one full row.
constexpr float kOptionsPairWidth = (3.9f - 0.1f) / 2, kOptionsPairSide = (3.9f - kOptionsPairWidth) / 2;
// With the sizes above, a pair's button is 1.9 wide and its centre lies 1.0 from the middle: the
// two cover -1.95 to -0.05 and 0.05 to 1.95, with a gap of 0.1.
constexpr float kOptionsPairFont = 0.22f;

// The achievements panel opens from the main menu (under its bottom row, sliding with the
// other buttons) and from the options page.
void addAchievementsButtons(SceneBuilder& b, const MainMenuView& menu, AchievementsPanel& panel) {
    const Color ink = b.pal.textColor;
    constexpr float kFont = 0.24f;
    const std::string label = "• achievements";
    const float w = b.widthFor({label}, kFont, 1.6f);
    ZButton& fromMenu = b.zbutton(menu.extras, "achievementsButton", {0, 0}, label, kFont,
                                  {w, 0.55f}, 502, ink, b.pal.cameraBg, [&panel] { panel.show(); });
    SlidableButton slide;
    slide.button = &fromMenu.gameObject();
    // The strip moves the buttons in this list, so a button left out of it would stay put while
    // its neighbours slide.
    menu.strip->slidableButtons.push_back(slide);
    // On the options page it shares a row with the player's page.
    ZButton& fromOptions =
        b.zbutton(menu.options.extras, "optionsAchievementsButton", {-kOptionsPairSide, -0.28f}, label,
                  kOptionsPairFont, {kOptionsPairWidth, 0.56f}, 621, ink, b.pal.cameraBg, [&panel] { panel.show(); });
    fromMenu.gameObject().tag = fromOptions.gameObject().tag = paletteTag::Text;
}

// The player's page opens from the main menu (beside the achievements, sliding with the other
// buttons) and from the options page, beside the achievements there.
void addPlayerPageButtons(SceneBuilder& b, const MainMenuView& menu, PlayerPage& page) {
    const Color ink = b.pal.textColor;
    constexpr float kFont = 0.24f;
    const std::string label = "• progress";
    const float w = b.widthFor({label}, kFont, 1.6f);
    float x = 0;
    // Found by name, so the achievements button has to be added first. Without it this button
    // stays centred at x = 0.
    if (GameObject* achievements = menu.extras->findInChildren("achievementsButton")) {
        // The two side by side, as options and leaderboards above them.
        const BoxCollider* c = achievements->get<BoxCollider>();
        const float aw = c ? c->size.x : 0, gap = 0.2f;
        // Centres the pair as a whole. With widths of 2.0 and 1.6 and the gap of 0.2, left is
        // -1.9, the achievements button moves to -0.9 and this one goes to 1.1, so the row ends at
        // 1.9.
        const float left = -(aw + gap + w) / 2;
        achievements->transform().localPosition.x = left + aw / 2;
        x = left + aw + gap + w / 2;
    }
    ZButton& fromMenu = b.zbutton(menu.extras, "playerPageButton", {x, 0}, label, kFont, {w, 0.55f}, 502, ink,
                                  b.pal.cameraBg, [&page] { page.show(); });
    SlidableButton slide;
    slide.button = &fromMenu.gameObject();
    menu.strip->slidableButtons.push_back(slide);
    ZButton& fromOptions =
        b.zbutton(menu.options.extras, "optionsPlayerPageButton", {kOptionsPairSide, -0.28f}, label,
                  kOptionsPairFont, {kOptionsPairWidth, 0.56f}, 621, ink, b.pal.cameraBg, [&page] { page.show(); });
    fromMenu.gameObject().tag = fromOptions.gameObject().tag = paletteTag::Text;
}

// Parts supplied with the options win as soon as they include leaderboards. The platform's own are
// used only when it is online; otherwise the supplied set is returned as it is, possibly without
// leaderboards.
GameSceneOptions::PlatformParts platformPartsOf(const GameSceneOptions& opt) {
    if (opt.platformParts.leaderboards || opt.platform == nullptr || !opt.platform->online())
        return opt.platformParts;
    // The values are matched to the fields by position, so their order must follow the struct's
    // declaration. An online platform is expected to have an askewOnline object, which is
    // dereferenced here.
    return {&opt.platform->social(), opt.platform->leaderboards(), opt.platform->achievements(),
            &opt.platform->SignedIn, opt.platform->askewOnline()->endpoint().accessToken};
}

// The platform leaderboard screen, and what a sign-in brings.
void wirePlatform(SceneBuilder& b, GameObject& game, const GameSceneOptions& opt,
                  const GameSceneOptions::PlatformParts& platform, GameScene& out,
                  GameLeaderboardObject* leaderboard) {
    // Used without a check: the caller comes here only when the platform has leaderboards.
    KettleLeaderboards* boards = platform.leaderboards;
    PlatformLeaderboardScreen& screen = buildPlatformLeaderboard(b, game, *boards);
    out.platformLeaderboard = &screen;
    // The callback refers to the screen directly, so it is valid only while the scene exists.
    boards->openScreen = [&screen](const std::optional<std::string>& id, LeaderboardTimeSpan span) {
        screen.show(id, span);
    };
    if (opt.platform) opt.platform->openLeaderboards = [boards] { boards->ShowLeaderboardUI({}); };
    // The platform's own view of achievements is how the player's count compares.
    if (platform.achievements)
        platform.achievements->openScreen = [&screen] {
            screen.show("AchievementsAchieved", LeaderboardTimeSpan::AllTime);
        };
    if (leaderboard)
        leaderboard->openPlatformLeaderboard = [boards](const std::string& id) {
            boards->ShowLeaderboardUI(id, LeaderboardTimeSpan::AllTime, {});
        };
    // The screen and its openers above work without the social part. The link and the sign-in
    // handling below need it, so platformLink stays null in that case.
    if (platform.social == nullptr) return;

    GameObject& linkObj = b.object(&game, "PlatformLink", {0, 0});
    auto& link = linkObj.add<PlatformLink>();
    link.social = platform.social;
    link.leaderboards = boards;
    link.gamecenter = opt.gamecenter;
    link.accessToken = platform.accessToken;
    auto& gpgs = linkObj.add<KettleGPGSHandler>();
    gpgs.social = platform.social;
    gpgs.achievements = platform.achievements;
    // Null in a scene built without a save, and passed on in that state to the Game Center handler
    // below. The achievements must therefore be built before this function runs.
    gpgs.achievementsList = out.achievements ? &out.achievements->handler() : nullptr;
    gpgs.settings = opt.settings;
    link.gpgs = &gpgs;
    if (GamecenterHandler* gc = opt.gamecenter) {
        gc->save = opt.save;
        gc->achievements = gpgs.achievementsList;
        gc->platformLeaderboards = boards;
        gc->setupGCShowingButtons = [&link] { link.setupGCShowingButtons(); };
    }
    // Following sign-ins comes last, so an event finds the link and its handler with their fields
    // set.
    if (platform.signedIn) link.follow(*platform.signedIn);
    out.platformLink = &link;
}

// The options page's text size: each press takes the next step, kept with the settings.
void wireTextSize(ZButton& button, Scene& scene, SettingsStore* settings) {
    auto show = [&button](int step) {
        if (button.text) button.text->text = "• text: " + textSize::labelOf(step);
    };
    // The step sits behind a shared pointer, so copies of the callback go on counting from the
    // same value and the callback can change it without being mutable.
    auto current = std::make_shared<int>(textSize::stored(settings));
    show(*current);
    button.SetAction([&scene, settings, show, current] {
        // The remainder wraps the last step round to 0, so repeated presses go through the sizes
        // in a circle.
        const int step = *current = (*current + 1) % textSize::kSteps;
        // Without a settings store the press still changes the zoom and the caption, but the
        // choice is not kept.
        if (settings) {
            settings->setInt(textSize::kKey, step);
            settings->save();
        }
        scene.setTextZoom(textSize::zoomOf(step));
        show(step);
    });
}

}  // namespace

GameScene buildGameScene(Scene& scene, const GameSceneOptions& opt) {
    // wireTextSize shows the stored step in its caption but does not apply it until a press, so
    // the stored zoom has to be set here.
    scene.setTextZoom(textSize::zoomOf(textSize::stored(opt.settings)));
    SceneBuilder b{scene, opt.palette};
    GameScene out;

    // Everything waits inactive until wired, so components wake with their fields set.
    GameObject& game = scene.create("Game");
    game.setActive(false);
    out.camera = &buildCamera(b, game);

    BoardView view = buildBoardView(b, game);
    GameObject& boardObj = *view.root;
    PauseMenuView pause = buildPauseMenu(b, game, boardObj.name);
    // The control strip's menu button captures this reference, which is why the pause menu is
    // built before the strip.
    GameMenuObject& menu = *pause.menu;
    ControlStripView strip = buildControlStrip(b, boardObj, [&menu] { menu.show(); });
    UntapObject& untap = buildUntapCatcher(b, game);
    DifficultyView diff = buildDifficultyControl(b, game, opt.save);
    PieceRowsView rows = buildPieceRows(b, game);
    GameOverManager& gom = buildGameOverPanel(b, game, boardObj);

    // The caller's services are copied and the gaps filled in below. Save and clock are replaced
    // outright, whereas challenges, achievements, leaderboards, platform and tutorial are filled
    // only if the caller gave none.
    BoardContext services = opt.services;
    services.save = opt.save;
    services.clock = opt.clock;
    if (services.challenges == nullptr && opt.save && opt.clock) {
        out.challenges = &buildChallengeLabels(b, game, boardObj, *view.titleRow,
                                                strip.strip->gameObject(), *opt.save, *opt.clock);
        services.challenges = out.challenges;
    }

    // Achievements: the notifier, which owns the handler, and the panel.
    const GameSceneOptions::PlatformParts platform = platformPartsOf(opt);
    if (opt.save) {
        // A platform named explicitly in the options goes before the one found through the
        // platform parts; the same holds for the score reporter below.
        AchievementPlatform* unlocks = opt.achievementPlatform ? opt.achievementPlatform : platform.achievements;
        PlatformLeaderboardReporter* reports =
            opt.leaderboardReporter ? opt.leaderboardReporter : platform.leaderboards;
        out.achievements = &buildAchievementNotifier(b, game, *opt.save, unlocks, reports);
        out.achievementsPanel = &buildAchievementsPanel(b, game);
        out.achievementsPanel->handler = &out.achievements->handler();
        if (services.achievements == nullptr) services.achievements = &out.achievements->handler();
    }
    GameLeaderboardObject* leaderboard = nullptr;
    if (opt.gamecenter) {
        leaderboard = &buildGameLeaderboard(b, game, *opt.gamecenter, opt.clock);
        if (services.leaderboards == nullptr) services.leaderboards = leaderboard;
    }
    // Placed after the achievements and the local leaderboard, because wirePlatform hooks into
    // both when they exist.
    if (platform.leaderboards) wirePlatform(b, game, opt, platform, out, leaderboard);
    if (out.platformLink && services.platform == nullptr) services.platform = out.platformLink;
    using MainMenu = GameSceneOptions::MainMenu;
    std::optional<MainMenuView> mainMenu;
    // The pause menu's toggles are the starting choice and give way to the options page's pair
    // when a main menu is built. The rest of the wiring uses this pair and need not know which it
    // is.
    Toggles toggles{pause.faceModeButton, pause.hapticsButton};
    if (opt.mainMenu != MainMenu::None) {
        mainMenu = buildMainMenu(b, game, opt.tallScreen);
        toggles = {mainMenu->options.faceModeButton, mainMenu->options.hapticsButton};
        // The in-game menu keeps no copies of them.
        pause.faceModeButton->gameObject().setActive(false);
        pause.hapticsButton->gameObject().setActive(false);
    }

    if (mainMenu && out.achievementsPanel)
        addAchievementsButtons(b, *mainMenu, *out.achievementsPanel);
    if (opt.save && opt.clock) {
        out.playerPage = &buildPlayerPage(b, game);
        out.playerPage->save = opt.save;
        out.playerPage->clock = opt.clock;
        // Runs after the achievements buttons, since it looks for the one on the main menu and
        // shifts it aside.
        if (mainMenu) addPlayerPageButtons(b, *mainMenu, *out.playerPage);
    }
    if (opt.platform && opt.platform->askewOnline())
        out.signInDialog = &buildSignInDialog(b, game, *opt.platform);
    if (opt.platform && opt.platform->askewOnline() && opt.save && mainMenu) {
        out.keptCopies = &buildKeptCopiesPanel(b, game, *opt.platform, *opt.save);
        out.friends = &buildFriendsPanel(b, game, *opt.platform, out.platformLink);
        KeptCopiesPanel* kept = out.keptCopies;
        FriendsPanel* friends = out.friends;
        // One row of two: the page keeps its height on every screen.
        constexpr float kHalf = (3.9f - 0.1f) / 2, kSide = (3.9f - kHalf) / 2;
        // The rows of the extras are 0.56 tall and 0.62 apart: this one, at -0.9, follows the row
        // at -0.28 with 0.06 between them.
        ZButton& open = b.zbutton(mainMenu->options.extras, "optionsKeptCopiesButton", {-kSide, -0.9f},
                                  "• earlier copies", 0.22f, {kHalf, 0.56f}, 621, b.pal.textColor,
                                  b.pal.cameraBg, [kept] { kept->open(); });
        open.gameObject().tag = paletteTag::Text;
        ZButton& openFriends = b.zbutton(mainMenu->options.extras, "optionsFriendsButton", {kSide, -0.9f},
                                         "• friends", 0.22f, {kHalf, 0.56f}, 621, b.pal.textColor,
                                         b.pal.cameraBg, [friends] { friends->open(); });
        openFriends.gameObject().tag = paletteTag::Text;
    }
    // Where the device has a screen-reader mode (the page), the options page switches it.
    if (mainMenu && scene.device().hasScreenReaderMode()) {
        Device& device = scene.device();
        auto label = [&device] {
            return std::string("• screen reader mode (") + (device.screenReaderMode() ? "on" : "off") + ")";
        };
        // The row moves down to -1.52 when the earlier-copies pair has taken -0.9. The button is
        // made without an action because its action needs the button itself, to rewrite the
        // caption.
        ZButton& reader = b.zbutton(mainMenu->options.extras, "optionsScreenReaderButton",
                                    {0, out.keptCopies ? -1.52f : -0.9f}, label(), 0.24f,
                                    {3.9f, 0.56f}, 621, b.pal.textColor, b.pal.cameraBg, nullptr);
        // The caption is built again from the device after the switch, so it shows the mode the
        // device reports and not the one asked for.
        reader.SetAction([&device, &reader, label] {
            device.setScreenReaderMode(!device.screenReaderMode());
            reader.SetText(label());
        });
        reader.gameObject().tag = paletteTag::Text;
    }
    if (opt.platform) out.cloudBadge = &buildCloudBadge(b, game, opt.platform->cloud());

    TutorialManager& tutorials = buildTutorials(b, game, view);
    buildFirstLaunchQuiz(b, game, tutorials);
    if (services.tutorial == nullptr) services.tutorial = &tutorials;

    // The layout component receives pointers and copies of the view structs, so it can go on
    // placing things after this function's locals are gone.
    auto& layoutComp = game.add<SceneLayout>();
    layoutComp.notifier = out.achievements;
    layoutComp.camera = out.camera;
    layoutComp.strip = strip;
    layoutComp.titleRow = view.titleRow;
    layoutComp.fillbar = view.fillbar;
    layoutComp.notice = &view.notice->gameObject();
    layoutComp.gameOver = gom.stuff;
    layoutComp.difficulty = diff.control;
    layoutComp.tutorials = &tutorials.gameObject();
    layoutComp.tutorialPrompt = tutorials.continueText;
    layoutComp.pieceRows = rows;
    layoutComp.mainMenu = mainMenu;
    out.layout = &layoutComp;

    // The controller, now that everything it looks for exists.
    services.difficulty = diff.control;
    services.strip = strip.strip;
    // The context has to be complete by this line, as the controller is constructed from it. The
    // difficulty control and the strip are the scene's own, whatever the caller passed.
    auto& board = boardObj.add<cgChessBoardScript>(services);
    wireController(board, view, strip, pause, toggles, gom, untap.gameObject());
    cgChessBoardScript* bp = &board;
    layoutComp.board = bp;
    board.placeBoard = [&layoutComp](bool versus) { layoutComp.placeBoard(versus); };

    // Controls that call the controller.
    toggles.faceModeButton->SetAction([bp] { bp->toggleFaceMode(); });
    toggles.hapticsButton->SetAction([bp] { bp->toggleHaptics(); });
    diff.resetButton->SetAction([bp] { bp->ResetBoard(); });
    view.faceModeActivator->add<ActionButton>().onPress = [bp] { bp->faceModeActivate(); };
    untap.board = bp;
    // Skipped when the caller brought its own challenge service, as no labels or blocker were
    // built then.
    if (out.challenges) {
        out.challenges->board = bp;
        out.challenges->surrenderButton = pause.surrenderButton;
        GameOverManager* gomp = &gom;
        GameObject* blocker = out.challenges->attemptsBlocker;
        out.challenges->blockerButton->get<ActionButton>()->onPress = [gomp, blocker] {
            // The blocker is hidden before the daily action runs, so that it no longer covers the
            // board.
            blocker->setActive(false);
            gomp->buttonPressedDaily();
        };
    }
    diff.control->manager = bp;
    gom.gameManager = bp;
    menu.game = bp;
    menu.quitApp = opt.quitApp;
    strip.strip->gameManager = bp;
    if (mainMenu) out.mainMenu = &wireMainMenu(*mainMenu, bp, menu, opt);
    // The options page's account button opens the dialog; offline it has nothing to open.
    if (mainMenu) {
        ZButton* account = mainMenu->options.signInButton;
        if (SignInDialog* dialog = out.signInDialog) {
            account->SetAction([dialog] { dialog->open(); });
            // The dialog may have changed who is signed in, so the account row is read again on
            // closing. The page is copied into the callback because the view is a local.
            dialog->onClose = [page = mainMenu->options, signIn = opt.shell.signIn] {
                refreshAccountRow(page, signIn);
            };
        } else {
            account->gameObject().setActive(false);
        }
    }
    if (mainMenu) wireTextSize(*mainMenu->options.textSizeButton, scene, opt.settings);
    tutorials.manager = bp;
    tutorials.menuSlider = strip.strip;
    tutorials.save = opt.save;
    // With a main menu the tutorial starts ranked play through it; without one the controller is
    // told directly.
    if (MainMenuObject* mm = out.mainMenu) {
        tutorials.startRanked = [mm] { mm->startRanked(); };
    } else {
        tutorials.startRanked = [bp] { bp->startMode("ranked"); };
    }
    menu.tutorials = &tutorials;

    // The back stack of the screens opened over the rest; the in-game menu serves the key.
    if (KettleBackHandler::backHandlerInstance == nullptr)
        game.add<KettleBackHandler>().backEnabled = false;

    out.keyboard = &addKeyboardPlay(game, board);

    auto& starter = game.add<ModeStarter>();
    starter.board = bp;
    // An empty mode starts nothing. A named one waits for the first update, after the root has
    // been switched on below.
    starter.mode = opt.startMode;
    // Last, so that it links every tagged element when it starts.
    out.palette = &buildColorPalette(b, game, opt, out);
    if (mainMenu) {
        // The button names the palette on show, so a player knows which one to come back to.
        ColorPalette* palettes = out.palette;
        TextRenderer* label = mainMenu->options.paletteButton->text;
        // Pointers are captured by value, as the local variables end with this function while the
        // callback stays with the palette.
        palettes->PaletteChanged.push_back([palettes, label](const ColorPalette::Palette&) {
            label->text = "• colours: " + ColorPalette::paletteName(palettes->curPalette);
        });
    }

    // From here on the components are awake. A field that is read on waking must be set above this
    // line; the services handed out below are for later use.
    game.setActive(true);
    shareServices(game, board);
    FrameRate* fr = board.context().frameRate;
    strip.strip->frameRate = fr;
    diff.knob->frameRate = fr;
    view.helpBubbleFloat->frameRate = fr;
    view.notice->frameRate = fr;
    board.notify = [notice = view.notice](const std::string& line) { notice->show(line); };
    gom.onShare = [bp](const std::string& text) {
        // An empty result means that nothing was shared, and the player is told so. The notice is
        // set just above, but it is still checked before the call.
        const std::string where = shareWonChallenge(*bp, text);
        if (bp->notify) bp->notify(where.empty() ? "nothing could be shared here" : where);
    };
    gom.frameRate = fr;
    rows.controller->frameRate = fr;
    tutorials.frameRate = fr;
    // Taken from the controller's context, so an achievement service supplied by the caller is
    // used in preference to the scene's own.
    tutorials.achievements = board.context().achievements;
    if (out.achievements) {
        out.achievements->frameRate = fr;
        out.achievements->sounds = board.context().sounds;
        // Needs no check of its own, because the panel is built together with the notifier.
        out.achievementsPanel->frameRate = fr;
    }
    if (out.signInDialog) out.signInDialog->frameRate = fr;
    if (out.playerPage) out.playerPage->frameRate = fr;
    if (mainMenu) {
        mainMenu->menu->frameRate = fr;
        mainMenu->notice->frameRate = fr;
        mainMenu->strip->frameRate = fr;
        mainMenu->options.volumeKnob->frameRate = fr;
    }

    if (leaderboard) {
        leaderboard->game = bp;
        // Null in a scene without a main menu.
        leaderboard->menu = out.mainMenu;
        leaderboard->idler->frameRate = fr;
    }
    if (out.platformLink) out.platformLink->board = bp;
    if (PlatformLeaderboardScreen* screen = out.platformLeaderboard) {
        screen->game = bp;
        screen->idler->frameRate = fr;
    }
    out.starter = &starter;
    out.board = &board;
    out.gameOver = &gom;
    out.menu = &menu;
    out.difficulty = diff.control;
    out.strip = strip.strip;
    out.surrenderButton = pause.surrenderButton;
    out.menuButton = strip.menuButton;
    out.tutorials = &tutorials;
    if (opt.save) {
        // Stored in the scene before the watcher copies it on the next line; the other way round,
        // the watcher would hold a null dialog and never open the choice.
        out.boardChoice = &buildBoardChoiceDialog(b, game, *opt.save);
        game.add<ProgressWatcher>(*opt.save, out);
    }
    return out;
}

}  // namespace askew
