/*
 * Shows the platform's leaderboards on a card over the game, with a choice of board, time span and
 * friends or everyone. The controls change one of these choices and call load, which sends a
 * request and later passes the answer to render. Only one request is out at a time: its key is
 * kept in pending_, and an answer that no longer matches the current choices is dropped and the
 * new ones are asked for. Opening the screen pauses the engine and adds an entry to the back
 * stack; hiding it undoes both.
 */
#include "shell/screens/platform_leaderboard.h"

#include "board/chess_board.h"
#include "shell/game_scene.h"
#include "shell/screens/game_leaderboard.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "services/local_highscores.h"
#include "shell/screens/server_contact_idle.h"
#include "ui/kettle_back_handler.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

// The index here is also the index of the tab and of its mark, so the tabs in
// buildPlatformLeaderboard must keep this order.
constexpr LeaderboardTimeSpan kSpans[] = {LeaderboardTimeSpan::AllTime, LeaderboardTimeSpan::Weekly,
                                          LeaderboardTimeSpan::Daily};

int spanIndex(LeaderboardTimeSpan s) {
    for (int i = 0; i < 3; ++i)
        if (kSpans[i] == s) return i;
    // An unlisted span falls back to the first tab.
    return 0;
}

std::string playerColoured(bool mine, const std::string& text) {
    return coloured(mine ? GameLeaderboardObject::kPlayerColor : "", text);
}

}  // namespace

// Accepts either the local or the platform identifier; an unknown or absent one leaves the first
// board selected. The scope goes back to global on each call.
void PlatformLeaderboardScreen::show(const std::optional<std::string>& leaderboard, LeaderboardTimeSpan timeSpan) {
    board = 0;
    if (leaderboard) {
        const auto& all = gameLeaderboards();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].localIdentifier == *leaderboard || all[i].PlatformIdentifier() == *leaderboard) board = i;
    }
    span = timeSpan;
    friendsOnly = false;
    // A second call while the screen is open only changes the selection. Pushing again would leave
    // an extra entry, as hide pops just one.
    if (!showing_) {
        if (auto* back = KettleBackHandler::backHandlerInstance) back->PushToBackStack([this] { hide(); });
        if (game) game->engine().paused = true;
    }
    showing_ = true;
    if (stuff) stuff->setActive(true);
    // Has to follow showing_ being set, because load sends no request for a hidden screen.
    load();
}

void PlatformLeaderboardScreen::hide() {
    // Keeps PopStack paired with the push in show when hide is called twice. A request still out
    // is not cancelled; its answer is simply not drawn while the screen is hidden.
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    if (idler) idler->hide();
    if (stuff) stuff->setActive(false);
    if (game) game->engine().paused = false;
}

void PlatformLeaderboardScreen::nextBoard() {
    board = (board + 1) % gameLeaderboards().size();
    load();
}

void PlatformLeaderboardScreen::prevBoard() {
    // Adds the size before taking one away, so the index does not drop below zero: from board 0 of
    // 3 it gives (0 + 2) % 3 = 2.
    board = (board + gameLeaderboards().size() - 1) % gameLeaderboards().size();
    load();
}

void PlatformLeaderboardScreen::setSpan(LeaderboardTimeSpan s) {
    span = s;
    load();
}

void PlatformLeaderboardScreen::setFriends(bool f) {
    friendsOnly = f;
    load();
}

// The key joins board, span and scope, the choices that shape a request. A new choice must be
// added here too, or load would take an outdated answer for the current one.
std::string PlatformLeaderboardScreen::wanted() const {
    return gameLeaderboards()[board].PlatformIdentifier() + "/" + std::to_string(static_cast<int>(span)) + "/" +
           (friendsOnly ? "friends" : "global");
}

void PlatformLeaderboardScreen::mark() {
    // Exactly one span mark is lit, and one of the two scope marks below; marks that have not been
    // set are skipped.
    for (int i = 0; i < 3; ++i)
        if (spanMarks[i]) spanMarks[i]->setActive(i == spanIndex(span));
    if (scopeMarks[0]) scopeMarks[0]->setActive(!friendsOnly);
    if (scopeMarks[1]) scopeMarks[1]->setActive(friendsOnly);
}

void PlatformLeaderboardScreen::load() {
    const KettleLeaderboard& lb = gameLeaderboards()[board];
    if (title) title->text = lb.title;
    // Title and marks are updated before the early returns, so the controls respond at once even
    // while an older request is still out.
    mark();
    if (boards == nullptr || !showing_) return;
    // One load at a time: a change while one is out is asked for when it answers.
    if (!pending_.empty()) return;
    // Clears the old scores so that they do not stand under the new title during the wait.
    if (names) names->text.clear();
    if (scores) scores->text.clear();
    if (ranks) ranks->text.clear();
    if (you) you->text.clear();
    if (idler) idler->show(false);
    // Set before the call, in case the answer comes back at once. Set afterwards, the key would
    // stay in place after the answer and block later loads.
    pending_ = wanted();
    boards->GetLeaderboard(
        lb.PlatformIdentifier(),
        [this, alive = std::weak_ptr<bool>(alive_)](std::optional<PlatformLeaderboard> page, std::vector<UserProfile>) {
            // The callback may run after the screen is destroyed, so this test must come before
            // any member is touched; the weak pointer tells without keeping the screen alive.
            if (alive.expired()) return;
            // Compared before pending_ is cleared, and cleared before load, which would otherwise
            // return early. If the player picks weekly and then daily while all-time is out, the
            // late answer triggers a single request, for daily.
            const bool current = pending_ == wanted();
            pending_.clear();
            if (!current) return load();
            if (idler) idler->hide();
            if (showing_) render(page);
        },
        {1, kRows}, friendsOnly ? UserScope::FriendsOnly : UserScope::Global, timeScopeOf(span));
}

// No page means the request failed, which is different from a page with an empty list; each puts
// its message in the names column.
void PlatformLeaderboardScreen::render(const std::optional<PlatformLeaderboard>& page) {
    std::string r, n, s;
    if (!page) {
        n = "no internet";
    } else if (page->scores.empty()) {
        n = friendsOnly ? "no scores among friends yet" : "no scores yet";
    }
    // Stays empty when the player has no score here. The emptiness test below then keeps entries
    // with an empty user ID from being marked as the player's.
    const std::string me = page && page->localUserScore ? page->localUserScore->userID : std::string();
    if (page) {
        for (const LeaderboardScore& e : page->scores) {
            const bool mine = !me.empty() && e.userID == me;
            // Each score adds exactly one line to all three strings, which keeps rank, name and
            // value level across the separate columns.
            r += rankText(e.rank) + "\n";
            n += playerColoured(mine, mine ? "You" : e.userName) + "\n";
            s += playerColoured(mine, std::to_string(e.value)) + "\n";
        }
    }
    if (ranks) ranks->text = alignedToRanks(r);
    if (names) names->text = alignedToRanks(n);
    if (scores) scores->text = alignedToRanks(s);
    // The player's own score comes separately from the list, so this line shows it even when it is
    // not among the rows loaded, for example \"You: #57 of 300\" and then the value.
    if (you) {
        if (!page) {
            you->text.clear();
        } else if (page->localUserScore) {
            const LeaderboardScore& mine = *page->localUserScore;
            you->text = playerColoured(true, "You: #" + std::to_string(mine.rank) + " of " + std::to_string(page->maxRange) +
                                           " · " + std::to_string(mine.value));
        } else {
            you->text = "You have no score here yet";
        }
    }
}

// The buttons capture the screen by reference and the screen keeps a plain pointer to boards, so
// the leaderboards object must outlive it. The component sits on the same object that show and
// hide switch on and off.
PlatformLeaderboardScreen& buildPlatformLeaderboard(SceneBuilder& b, GameObject& game, KettleLeaderboards& boards) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 8.9f;
    constexpr float kListSize = 0.28f;
    constexpr float kTabFont = 0.2f;
    constexpr int kOrder = 660;  // over the achievements panel, which can open it
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "PlatformLeaderboard", {0, centreY});
    auto& screen = root.add<PlatformLeaderboardScreen>();
    screen.boards = &boards;
    screen.stuff = &root;

    GameObject& bg = b.object(&root, "dim", {0, 0});
    b.sprite(bg, {40, 60}, Color{0, 0, 0, 0.6f}, kOrder);
    b.collider(bg, {40, 60}, kOrder);  // nothing under the screen takes touches
    overlayCard(b, root, {kCardW, kCardH}, kOrder + 1);

    VerticalStack rows(kCardH / 2 - 0.2f, 0.12f);
    GameObject& heading = b.object(&root, "heading", {0, rows.take(0.5f)});
    b.text(heading, "Leaderboards", 0.4f, ink, kOrder + 2);

    // The leaderboard's name between the arrows that step through them.
    const float pickY = rows.take(0.5f);
    const Vec2 arrow{0.6f, 0.5f};
    // Leaves 0.2 between each arrow and the card's edge; the left arrow mirrors the right.
    const float arrowX = kCardW / 2 - 0.2f - arrow.x / 2;
    b.zbutton(&root, "prevBoard", {-arrowX, pickY}, "‹", 0.3f, arrow, kOrder + 3, ink, ground,
              [&screen] { screen.prevBoard(); });
    b.zbutton(&root, "nextBoard", {arrowX, pickY}, "›", 0.3f, arrow, kOrder + 3, ink, ground,
              [&screen] { screen.nextBoard(); });
    GameObject& titleObj = b.object(&root, "title", {0, pickY});
    screen.title = &b.text(titleObj, "", 0.26f, ink, kOrder + 2);

    // A row of tabs with a mark under the chosen one.
    const auto tabs = [&](const char* name, float y, std::initializer_list<std::pair<const char*, std::function<void()>>> items,
                          GameObject** marks) {
        // Splits the card, less 0.2 at each side, evenly among the tabs. On a card 4.6 wide, three
        // tabs get 1.4 each, centred at -1.4, 0 and 1.4.
        const float w = (kCardW - 0.4f) / static_cast<float>(items.size());
        float x = -kCardW / 2 + 0.2f + w / 2;
        int i = 0;
        for (const auto& [label, press] : items) {
            b.zbutton(&root, std::string(name) + std::to_string(i), {x, y}, label, kTabFont, {w - 0.1f, 0.42f},
                      kOrder + 3, ink, ground, press);
            GameObject& m = b.object(&root, std::string(name) + "Mark" + std::to_string(i), {x, y - 0.27f});
            b.sprite(m, {w - 0.5f, 0.045f}, ink, kOrder + 3);
            // Writes one mark per tab, so the array passed in needs at least as many places as
            // there are items.
            marks[i++] = &m;
            x += w;
        }
    };
    tabs("span", rows.take(0.5f),
         {{"• all time", [&screen] { screen.setSpan(LeaderboardTimeSpan::AllTime); }},
          {"• this week", [&screen] { screen.setSpan(LeaderboardTimeSpan::Weekly); }},
          {"• today", [&screen] { screen.setSpan(LeaderboardTimeSpan::Daily); }}},
         screen.spanMarks);
    // Global first, friends second, as mark expects.
    tabs("scope", rows.take(0.5f),
         {{"• global", [&screen] { screen.setFriends(false); }}, {"• friends", [&screen] { screen.setFriends(true); }}},
         screen.scopeMarks);

    // Three columns of ten lines: rank, name, score.
    const float listH = 4.4f;
    // The three columns and the waiting sign share this height, so they stay centred on the same
    // line.
    const float listY = rows.take(listH);
    const float left = -kCardW / 2 + 0.3f;
    GameObject& ranksObj = b.object(&root, "ranks", {left + 0.35f, listY});
    screen.ranks = &b.text(ranksObj, "", kListSize, ink, kOrder + 2, Align::Left, 0.7f);
    // The ranks column ends at left + 0.7 and this one runs from left + 0.85 to left + 3.75, which
    // leaves 0.15 between them.
    GameObject& namesObj = b.object(&root, "names", {left + 0.85f + 1.45f, listY});
    screen.names = &b.text(namesObj, "", kListSize, ink, kOrder + 2, Align::Left, 2.9f);
    GameObject& scoresObj = b.object(&root, "scores", {kCardW / 2 - 0.3f - 0.45f, listY});
    screen.scores = &b.text(scoresObj, "", kListSize, ink, kOrder + 2, Align::Right, 0.9f);

    GameObject& youObj = b.object(&root, "you", {0, rows.take(0.4f)});
    screen.you = &b.text(youObj, "", 0.24f, ink, kOrder + 2);

    const Vec2 small{1.3f, 0.45f};
    // Placed from the card's lower edge and not by the stack, so changes to the rows above do not
    // move it.
    b.zbutton(&root, "back", {0, -kCardH / 2 + 0.5f}, "• back", 0.22f, small, kOrder + 3, ink, ground,
              [&screen] { screen.hide(); });

    GameObject& idleAnchor = b.object(&root, "idleAnchor", {0, listY});
    // Drawn above the list's texts, in the space that load empties while it waits.
    screen.idler = &buildServerContactIdle(b, idleAnchor, kOrder + 4);
    // Starts hidden; show switches the root on and asks for the first page.
    root.setActive(false);
    return screen;
}

}  // namespace askew
