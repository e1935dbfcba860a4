/*
 * Shows the daily and weekly score lists and lets the player step through pages, days and the
 * global and friends tabs. Changes of day, tab or page all lead to displayCurrentLeaderboard,
 * which works out the seed and heading and asks the handler for the list. The names and scores
 * come back through the hooks that buildGameLeaderboard sets on the handler, while the rank
 * numbers are computed here from the page alone. A page of -1 means a fresh start on the first
 * page, which for friends also means a new sync. From show() to hide() the engine is paused and
 * the screen holds one entry on the back stack.
 */
#include "shell/screens/game_leaderboard.h"

#include "board/chess_board.h"
#include "platform/log.h"
#include "progression/my_random.h"
#include "shell/main_menu.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "shell/game_scene.h"
#include "shell/screens/server_contact_idle.h"
#include "ui/kettle_back_handler.h"
#include "ui/zbutton.h"

namespace askew {

std::string rankText(int64_t n) {
    std::string out = "<#00000022>";
    // The two tests add up: 7 meets both and gets two zeros, 42 gets one, and 100 gets none, just
    // an empty pair of tags.
    if (n < 100) out += "0";
    if (n <= 9) out += "0";
    return out + "</color>" + std::to_string(n);
}

std::string rankColumn(int32_t page) {
    std::string out;
    // Pages count from 0 and ranks from 1, so page 2 runs from 021 to 030.
    for (int32_t i = 1; i <= GameLeaderboardObject::kPageSize; ++i)
        out += rankText(i + GameLeaderboardObject::kPageSize * page) + "\n";
    return out;
}

std::string alignedToRanks(const std::string& text) {
    // Lines are newlines plus one: three names that each end in "\n" count as 4 and get 7 more,
    // and an empty text counts as 1 and gets 10.
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    // The floor of 0 is taken while the number is still signed; a text of more than eleven lines
    // would otherwise turn a negative difference into a huge length.
    return text + std::string(static_cast<std::size_t>(std::max<std::ptrdiff_t>(
                                  0, GameLeaderboardObject::kPageSize + 1 - lines)),
                              '\n');
}

std::string GameLeaderboardObject::mode() const {
    if (!modeOverride.empty()) return modeOverride;
    return game != nullptr ? game->modeNameText() : std::string();
}

// The family passed in is not used: the list shown follows mode().
void GameLeaderboardObject::showGameLeaderboard(const std::string&) {
    show();
}

void GameLeaderboardObject::showPlatformLeaderboard(const std::string& leaderboard) {
    if (openPlatformLeaderboard) return openPlatformLeaderboard(leaderboard);
    log("leaderboards: no platform service in this scene, nothing to show for " + leaderboard);
}

void GameLeaderboardObject::update(float) {
    if (handler) handler->update();
}

void GameLeaderboardObject::show() {
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PushToBackStack([this] { hide(); });
    showing_ = true;
    if (stuff) stuff->setActive(true);
    if (game) game->engine().paused = true;
    if (names) names->text.clear();
    if (scores) scores->text.clear();
    // Each opening starts at the current day or week, whatever was looked at last time.
    seedBack = 0;
    // The friends tab needs the service, where the platform's friends' scores are.
    const bool online = handler != nullptr && handler->loggedIntoGameCenter;
    if (friendsBtn) friendsBtn->gameObject().setActive(online);
    if (friendsConnector) friendsConnector->setActive(false);
    // Comes before the request below, which reads friendsOnly to choose its source.
    setFriends(false);
    displayCurrentLeaderboard(-1);
    setupPage();
}

void GameLeaderboardObject::hide() {
    // Keeps a second hide from popping another screen's back entry or unpausing an engine that
    // something else has paused.
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    // A fetch may still be running when the screen closes, so the indicator is put away here and
    // not left to the answer.
    if (idler) idler->hide();
    if (stuff) stuff->setActive(false);
    if (game) game->engine().paused = false;
}

void GameLeaderboardObject::quit() {
    // Cancelled while still paused: hide() lifts the pause, and the abandoned search should not go
    // on then.
    if (game) game->engine().cancel();
    // Hiding also gives the back key its entry back and lets the next search run.
    hide();
    if (menu) menu->show();
}

void GameLeaderboardObject::setFriends(bool f) {
    friendsOnly = f;
    if (globalConnector) globalConnector->setActive(f);
    // The button of the tab already shown takes no touches, so pressing it again cannot start the
    // same fetch.
    if (friendsBtn) friendsBtn->EnableCollider(!f);
    if (globalBtn) globalBtn->EnableCollider(f);
}

void GameLeaderboardObject::showFriends() {
    setFriends(true);
    displayCurrentLeaderboard(-1);
}

void GameLeaderboardObject::showGlobal() {
    setFriends(false);
    displayCurrentLeaderboard(-1);
}

void GameLeaderboardObject::displayCurrentLeaderboard(int32_t page) {
    // Only curPage turns -1 into 0; page itself keeps the -1, which the friends branch below still
    // needs.
    curPage = page == -1 ? 0 : page;
    // Old entries go at once, so they do not stand under the new heading while the fetch runs.
    if (names) names->text.clear();
    if (scores) scores->text.clear();
    const std::string family = mode();
    std::string seed;
    std::string heading;
    if (clock != nullptr) {
        // Made anew for each request, so the date comes from the clock at that moment and not from
        // when the screen was opened.
        const MyRandom calendar(*clock);
        if (family == "daily") {
            // seedBack counts in the unit of the mode: 2 is two days back for daily and two weeks
            // back for weekly. In another mode, or without a clock, seed and heading stay empty.
            seed = std::to_string(calendar.getDailySeed(seedBack));
            heading = calendar.getDayTitle(seedBack);
        } else if (family == "weekly") {
            seed = std::to_string(calendar.getWeeklySeed(seedBack));
            heading = calendar.getWeekTitle(seedBack);
        }
    }
    if (handler != nullptr) {
        const bool online = handler->loggedIntoGameCenter;
        if (!online) {
            heading += " // offline";
            handler->getLocalPage(family, seed, kPlayerColor, curPage, kPageSize);
        } else if (!friendsOnly) {
            handler->getAndDisplayLeaderboard(family, seed, kPlayerColor, curPage, kPageSize);
        } else if (page == -1) {
            // The friends' scores are fetched and merged into the local list once, on the fresh
            // start; this call takes no page number because it begins at the first.
            handler->getAndSyncLeaderboard(family, seed, kPlayerColor, kPageSize);
        } else {
            // Further friends pages are read from that merged list. Going back from page 1 passes
            // 0, not -1, so it lands here too and does not sync again.
            handler->getLocalPage(family, seed, kPlayerColor, curPage, kPageSize);
        }
    }
    if (title) title->text = heading;
    // After the request, because a page read locally may already have changed morePages; for a
    // fetch the handler calls this again through its hook.
    updatePageButtonsActive();
    setupPage();
}

void GameLeaderboardObject::nextPage() {
    // Has no upper limit of its own and relies on the button being hidden when the handler has no
    // more pages.
    displayCurrentLeaderboard(curPage + 1);
    setupPage();
}

void GameLeaderboardObject::prevPage() {
    // From page 0 this would pass -1, which is the fresh start on the first page, so curPage
    // cannot go below 0.
    displayCurrentLeaderboard(curPage - 1);
    setupPage();
}

void GameLeaderboardObject::updatePageButtonsActive() {
    if (prevPageButton) prevPageButton->setActive(curPage > 0);
    if (nextPageButton) nextPageButton->setActive(handler != nullptr && handler->morePages);
}

void GameLeaderboardObject::prevDay() {
    // seedBack runs from 0 to 7, so eight lists can be reached; a press at the oldest does
    // nothing.
    if (seedBack >= kMaxSeedBack) return;
    ++seedBack;
    displayCurrentLeaderboard(-1);
}

void GameLeaderboardObject::nextDay() {
    --seedBack;
    if (seedBack >= 0) {
        displayCurrentLeaderboard(-1);
    } else {
        // Already at the newest list: the step to -1 is undone and nothing is fetched.
        seedBack = 0;
    }
}

void GameLeaderboardObject::setupPage() {
    // Writes ten ranks even when the page has fewer entries, which is why names and scores are
    // padded to the same line count.
    if (ranks) ranks->text = rankColumn(curPage);
}

GameLeaderboardObject& buildGameLeaderboard(SceneBuilder& b, GameObject& game,
                                            GamecenterHandler& handler, const Clock* clock) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 8.9f;
    // Small enough for a name of 18 characters (an unknown player's id, cut at 15 and "...")
    // to end before a three-digit score.
    constexpr float kListSize = 0.24f;
    constexpr int kOrder = 640;  // over the board and its menus, under the achievements panel
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "GameLeaderboard", {0, centreY});
    auto& screen = root.add<GameLeaderboardObject>();
    screen.handler = &handler;
    screen.clock = clock;
    // The root is also what show() and hide() switch, so the component's own object is inactive
    // while the screen is hidden.
    screen.stuff = &root;

    GameObject& bg = b.object(&root, "dim", {0, 0});
    b.sprite(bg, {40, 60}, Color{0, 0, 0, 0.6f}, kOrder);
    b.collider(bg, {40, 60}, kOrder);  // nothing under the screen takes touches
    GameObject& card = b.object(&root, "card", {0, 0});
    b.sprite(card, {kCardW, kCardH}, ground, kOrder + 1, Shape::RoundedRectangle, 0.2f);

    GameObject& heading = b.object(&root, "heading", {0, kCardH / 2 - 0.45f});
    b.text(heading, "Scores", 0.4f, ink, kOrder + 2);
    GameObject& titleObj = b.object(&root, "title", {0, kCardH / 2 - 0.95f});
    screen.title = &b.text(titleObj, "", 0.24f, ink.withAlpha(0.8f), kOrder + 2);

    // Global and friends side by side; the connector marks the view that shows.
    const float tabsY = kCardH / 2 - 1.55f;
    const Vec2 tab{1.6f, 0.45f};
    screen.globalBtn = &b.zbutton(&root, "globalBtn", {-0.9f, tabsY}, "• global", 0.22f, tab,
                                  kOrder + 3, ink, ground, [&screen] { screen.showGlobal(); });
    screen.friendsBtn = &b.zbutton(&root, "friendsBtn", {0.9f, tabsY}, "• friends", 0.22f, tab,
                                   kOrder + 3, ink, ground, [&screen] { screen.showFriends(); });
    GameObject& gc = b.object(&root, "globalConnector", {-0.9f, tabsY - 0.3f});
    b.sprite(gc, {1.2f, 0.05f}, ink, kOrder + 3);
    screen.globalConnector = &gc;
    GameObject& fc = b.object(&root, "friendsConnector", {0.9f, tabsY - 0.3f});
    b.sprite(fc, {1.2f, 0.05f}, ink, kOrder + 3);
    screen.friendsConnector = &fc;

    // Three columns of ten lines: rank, name, score.
    const float listTop = tabsY - 0.5f;
    const float listH = 5.3f;
    // The middle of the list area, shared by the three columns: texts centred on equal line counts
    // at one height keep their lines level.
    const float listY = listTop - listH / 2;
    const float left = -kCardW / 2 + 0.3f;
    // Positions are column middles, so half of each width is added: ranks are 0.7 wide, names
    // begin 0.05 after them and are 3.2 wide, and scores end 0.3 from the card's right edge.
    GameObject& ranksObj = b.object(&root, "ranks", {left + 0.35f, listY});
    screen.ranks = &b.text(ranksObj, "", kListSize, ink, kOrder + 2, Align::Left, 0.7f);
    GameObject& namesObj = b.object(&root, "names", {left + 0.75f + 1.6f, listY});
    screen.names = &b.text(namesObj, "", kListSize, ink, kOrder + 2, Align::Left, 3.2f);
    GameObject& scoresObj = b.object(&root, "scores", {kCardW / 2 - 0.3f - 0.6f, listY});
    screen.scores = &b.text(scoresObj, "", kListSize, ink, kOrder + 2, Align::Right, 1.2f);

    // Pages with the way to the main menu between them, then days with the way back.
    const Vec2 small{1.3f, 0.45f};
    // Puts the outer edge of a side button 0.2 inside the card: half the card's width, less 0.2,
    // less half the button's 1.3.
    const float side = kCardW / 2 - 0.2f - small.x / 2;
    const float pagesY = -kCardH / 2 + 1.45f;
    // The button's object is kept, not the button, because it is hidden altogether on the first
    // page.
    screen.prevPageButton = &b.zbutton(&root, "prevPageButton", {-side, pagesY}, "‹ page", 0.22f,
                                       small, kOrder + 3, ink, ground,
                                       [&screen] { screen.prevPage(); })
                                 .gameObject();
    screen.nextPageButton = &b.zbutton(&root, "nextPageButton", {side, pagesY}, "page ›", 0.22f,
                                       small, kOrder + 3, ink, ground,
                                       [&screen] { screen.nextPage(); })
                                 .gameObject();
    b.zbutton(&root, "leaderboardMenu", {0, pagesY}, "• menu", 0.22f, small, kOrder + 3, ink, ground,
              [&screen] { screen.quit(); });
    const float bottomY = -kCardH / 2 + 0.6f;
    b.zbutton(&root, "prevDay", {-side, bottomY}, "‹ earlier", 0.22f, small, kOrder + 3, ink,
              ground, [&screen] { screen.prevDay(); });
    // Unlike the menu button, this leaves the game as it was and lets the engine go on.
    b.zbutton(&root, "back", {0, bottomY}, "• back", 0.22f, small, kOrder + 3, ink, ground,
              [&screen] { screen.hide(); });
    b.zbutton(&root, "nextDay", {side, bottomY}, "later ›", 0.22f, small, kOrder + 3, ink, ground,
              [&screen] { screen.nextDay(); });

    GameObject& idleAnchor = b.object(&root, "idleAnchor", {0, listY - 0.2f});
    screen.idler = &buildServerContactIdle(b, idleAnchor, kOrder + 4);
    handler.idler = screen.idler;
    // From here on the handler refers to this screen, so it must not deliver anything once the
    // screen is destroyed. Building another screen on the same handler takes these hooks over.
    handler.namesDisplay = [&screen](const std::string& t) {
        if (screen.names) screen.names->text = alignedToRanks(t);
    };
    handler.scoresDisplay = [&screen](const std::string& t) {
        if (screen.scores) screen.scores->text = alignedToRanks(t);
    };
    handler.updatePageButtons = [&screen] { screen.updatePageButtonsActive(); };
    // Switched off directly, since hide() returns early for a screen that was never shown. game
    // and menu are still null at this point; until they are set, show() pauses nothing and mode()
    // is empty unless overridden.
    root.setActive(false);
    return screen;
}

}  // namespace askew
