/*
 * Shows the friends card and carries its requests to the account service. A press ends in add,
 * accept, decline or remove, which check the input and pass a friend code to send. That method
 * lets one request run at a time, writes the answer into the message line and then reloads the
 * lists. The rows are filled from the account's own lists, row i with entry i, and a press looks
 * the player up again by that index. Answers may come after the panel is gone, so the callbacks
 * given to the account or the link hold a weak pointer to alive_ and do nothing once it has
 * expired.
 */
#include "shell/screens/friends_panel.h"

#include <algorithm>
#include <cctype>

#include "platform/log.h"
#include "services/askew_online_social.h"
#include "shell/game_scene.h"
#include "shell/online_platform.h"
#include "shell/platform_link.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "shell/widgets.h"
#include "ui/kettle_back_handler.h"

namespace askew {
namespace {

// Counted after spaces and dashes are dropped; a longer code is turned away in add() without
// asking the server.
constexpr std::size_t kMaxCode = 16;
constexpr const char* kOffline = "You are offline: friends need the server. Try again once it can be reached.";

std::string shownName(const KettleSocialAskewImplementation::OtherPlayer& p) {
    return p.displayName.empty() ? "Player " + p.friendCode : p.displayName;
}

// What a refused request means to the player.
std::string failureLine(const std::string& why, const std::string& code) {
    // These compare the service's exact wording, so a reworded reason falls through to the last
    // line, which shows it raw. The rfind at position 0 is a prefix test: any reason that begins
    // with "the server" counts as being offline.
    if (why == "no account has that friend code") return "No player has the friend code " + code + ".";
    if (why == "that is your own friend code") return "That is your own friend code: give it to a friend.";
    if (why == "not signed in" || why.rfind("the server", 0) == 0) return kOffline;
    return "That did not work: " + why + ".";
}

// The name from the row's left edge, made smaller when it would reach the buttons.
void placeName(FriendsPanel::Row& row, const std::string& name) {
    constexpr float kNameSize = 0.2f;
    TextRenderer& t = *row.name;
    t.text = name;
    // Rows are reused, so the size goes back to full before measuring; otherwise a name shrunk
    // earlier would stay small for the next player. Width grows with size: a name 2.5 wide in a
    // row of 2 gets 0.2 × 2 / 2.5 = 0.16.
    t.fontSize = kNameSize;
    const float w = t.measure().x;
    if (w > row.width) t.fontSize = kNameSize * row.width / w;
    // The text is placed by its middle, so half its final width is added to keep the left edges of
    // all rows in line.
    t.gameObject().transform().localPosition.x = row.left + std::min(w, row.width) / 2;
}

}  // namespace

std::string normalFriendCode(const std::string& typed) {
    std::string code;
    for (const char c : typed) {
        if (c == ' ' || c == '-') continue;
        // The cast matters for bytes above 127: toupper on a negative char is undefined.
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return code;
}

// Stricter than the test in show(), which asks only for a signed-in account: while the server is
// unreachable the own code and the lists already held stay visible, but nothing is sent.
bool FriendsPanel::online() const {
    return account != nullptr && account->IsAuthenticated() && !account->unreachable();
}

void FriendsPanel::open() {
    // A second open must not push another back entry, since close() pops just one.
    if (showing_ || everything == nullptr) return;
    showing_ = true;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PushToBackStack([this] { close(); });
    everything->setActive(true);
    // Emptied before reload(), whose callback writes the offline line only into an empty message.
    message->text = "";
    // Draws what the account already holds, so the card is not blank while the reload runs.
    show();
    reload();
}

void FriendsPanel::close() {
    // Without this check a repeated close would pop the back entry of some other screen.
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    if (everything) everything->setActive(false);
}

void FriendsPanel::reload() {
    if (!online()) {
        message->text = kOffline;
        return;
    }
    auto shown = [this, alive = std::weak_ptr<int>(alive_)](bool ok) {
        if (alive.expired()) return;
        // A message already there is the outcome of the request that led to this reload, and it is
        // worth more to the player than the failed refresh. The lists are redrawn either way.
        if (!ok && message->text.empty()) message->text = kOffline;
        show();
    };
    if (link) {
        link->refreshFriends(std::move(shown));
    } else {
        account->LoadFriends(std::move(shown));
    }
}

void FriendsPanel::show() {
    const bool on = account != nullptr && account->IsAuthenticated();
    ownCode->text = on ? "Your friend code: " + account->friendCode() : "Sign in to have a friend code.";
    const auto fill = [](std::vector<Row>& rows, const auto& players, const std::string& suffix) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Rows past the end of the list are hidden, and their old names are left in place
            // unseen.
            rows[i].root->setActive(i < players.size());
            if (i < players.size()) placeName(rows[i], shownName(players[i]) + suffix);
        }
    };
    // Stands in for both lists when signed out, which hides every row and gives both headings
    // their empty wording.
    static const std::vector<KettleSocialAskewImplementation::OtherPlayer> none;
    const auto& requests = on ? account->friendRequests() : none;
    const auto& friends = on ? account->friendList() : none;
    fill(requestRows, requests, " asks");
    fill(friendRows, friends, "");
    requestsHeading->text = requests.empty() ? "No one is asking you to be friends." : "Asking you to be friends";
    // Friends beyond the last row are not listed, so the count appears only then: with three rows,
    // five friends read "Your friends (5)" and three read "Your friends".
    friendsHeading->text = friends.empty()                    ? "No friends yet: ask one by their code."
                           : friends.size() > friendRows.size() ? "Your friends (" + std::to_string(friends.size()) + ")"
                                                                : "Your friends";
}

void FriendsPanel::send(const std::string& code, bool removing,
                        std::function<std::string(const std::string&)> said) {
    // A press during a running request is dropped, not queued.
    if (busy_) return;
    if (!online()) {
        message->text = kOffline;
        return;
    }
    // Set before the call, because an answer arriving within it would otherwise be followed by
    // busy_ turning true for good.
    busy_ = true;
    message->text = "Asking the server...";
    auto answered = [this, alive = std::weak_ptr<int>(alive_), code, said = std::move(said)](
                        bool ok, const std::string& what) {
        // Must come first: everything below touches members of the panel.
        if (alive.expired()) return;
        busy_ = false;
        message->text = ok ? said(what) : failureLine(what, code);
        if (!ok) log("friends: " + code + " refused: " + what);
        // Runs after a refusal too, since the lists on screen may be what was out of date. The
        // message is already written, so a failed reload keeps it.
        reload();
    };
    if (removing) {
        account->removeFriend(code, std::move(answered));
    } else {
        account->requestFriend(code, std::move(answered));
    }
}

void FriendsPanel::add() {
    const std::string typed = normalFriendCode(codeField->value());
    // The length is taken from the normalised code: "abcd-2345" counts as 8. One to 16 letters or
    // digits pass; "ab_c" does not.
    bool plain = !typed.empty() && typed.size() <= kMaxCode;
    for (const char c : typed) plain = plain && std::isalnum(static_cast<unsigned char>(c));
    if (!plain) {
        message->text = "Type the friend code your friend sees here on their device.";
        return;
    }
    // Saves a trip to the server. The match relies on friendCode() being in the normalised form,
    // as the typed code is by now.
    if (account && typed == account->friendCode()) {
        message->text = "That is your own friend code: give it to a friend.";
        return;
    }
    send(typed, false, [this, typed](const std::string& status) {
        // Cleared on success only, so a mistyped code stays in the field to be corrected.
        codeField->setValue("");
        // Asking someone who has already asked you makes the friendship at once; a status other
        // than these two is taken as a request that now waits for them.
        if (status == "friends") return std::string("You are friends now, on the daily and weekly lists too.");
        if (status == "already friends") return std::string("You are friends already.");
        return "Asked " + typed + ". You become friends once they accept.";
    });
}

// Accepting has no call of its own: it sends a request back to the asker.
void FriendsPanel::accept(std::size_t request) {
    if (account == nullptr || request >= account->friendRequests().size()) return;
    // A copy, because the list may have been read anew by the time the answer needs the name.
    const auto asker = account->friendRequests()[request];
    send(asker.friendCode, false, [asker](const std::string&) {
        return "You and " + shownName(asker) + " are friends now, on the daily and weekly lists too.";
    });
}

// Uses the same removal call as remove(), with the asker's code in place of a friend's.
void FriendsPanel::decline(std::size_t request) {
    if (account == nullptr || request >= account->friendRequests().size()) return;
    const auto asker = account->friendRequests()[request];
    send(asker.friendCode, true, [asker](const std::string&) { return "Declined " + shownName(asker) + "."; });
}

void FriendsPanel::remove(std::size_t friendRow) {
    // The row knows only its index, so it is checked against the list as it is now, which may be
    // shorter than when the row was drawn.
    if (account == nullptr || friendRow >= account->friendList().size()) return;
    const auto other = account->friendList()[friendRow];
    send(other.friendCode, true,
         [other](const std::string&) { return shownName(other) + " is no longer among your friends."; });
}

FriendsPanel& buildFriendsPanel(SceneBuilder& b, GameObject& game, OnlinePlatform& platform,
                                PlatformLink* link) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 7.4f;
    constexpr float kInner = kCardW - 0.5f;
    constexpr float kRowH = 0.56f, kSmallW = 0.95f;
    constexpr int kOrder = 780;  // over the options page, under the sign-in dialog
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "FriendsPanel", {0, 0});
    auto& panel = root.add<FriendsPanel>();
    panel.account = platform.askewOnline();
    panel.link = link;
    // Only this child is switched on and off; the panel component sits on the root, which stays
    // active.
    GameObject& everything = b.object(&root, "everything", {0, centreY});
    panel.everything = &everything;
    GameObject& card = modalCard(b, everything, {kCardW, kCardH}, kOrder);
    FriendsPanel* p = &panel;

    // Heights are handed out from the top down, so the order of the take() calls is the order on
    // the card. The twelve parts need 5.81 and the gaps between them 1.1, which with the 0.25 on
    // top leaves 0.24 of the 7.4: another row needs a taller card.
    VerticalStack stack(kCardH / 2 - 0.25f, 0.1f);
    GameObject& title = b.object(&card, "title", {0, stack.take(0.45f)});
    b.text(title, "Friends", 0.36f, ink, kOrder + 2);
    GameObject& own = b.object(&card, "ownCode", {0, stack.take(0.3f)});
    panel.ownCode = &b.text(own, "", 0.2f, ink, kOrder + 2);
    own.add<FitToWidth>().maxWidth = kInner;

    // The code field, with its button on the right.
    const float fieldY = stack.take(0.62f);
    const float fieldW = kInner - kSmallW - 0.1f;
    GameObject& box = b.object(&card, "friendCodeField", {-kInner / 2 + fieldW / 2, fieldY});
    b.sprite(box, {fieldW, 0.62f}, lerp(ground, ink, 0.12f), kOrder + 2, Shape::RoundedRectangle, 0.1f);
    b.collider(box, {fieldW, 0.62f}, kOrder + 3);
    GameObject& typed = b.object(&box, "text", {0, 0});
    auto& field = box.add<TextField>();
    field.shown = &b.text(typed, "a friend's code", 0.24f, ink, kOrder + 3, Align::Left, fieldW - 0.3f);
    field.placeholder = "a friend's code";
    field.maxCharacters = kMaxCode + 4;  // room for the spaces or dashes of a code read aloud
    field.ink = ink;
    field.onSubmit = [p] { p->add(); };
    panel.codeField = &field;
    b.zbutton(&card, "addFriendButton", {kInner / 2 - kSmallW / 2, fieldY}, "ask", 0.22f, {kSmallW, 0.62f},
              kOrder + 3, ink, ground, [p] { p->add(); });

    GameObject& message = b.object(&card, "message", {0, stack.take(0.5f)});
    panel.message = &b.text(message, "", 0.18f, b.pal.selectedPieceColor, kOrder + 2, Align::Center, kInner);
    tintFromPalette(message, &ColorPalette::Palette::selectedPieceColor);

    // A row: the player's name on the left, its buttons on the right.
    const auto row = [&](const std::string& name, std::vector<std::pair<std::string, std::function<void()>>> buttons) {
        GameObject& r = b.object(&card, name, {0, stack.take(kRowH)});
        // Each button takes 0.95 plus a 0.08 gap, so two leave the name 2.06 less and one leaves
        // it 1.03 less, before the last 0.1 of space.
        const float buttonsW = static_cast<float>(buttons.size()) * (kSmallW + 0.08f);
        GameObject& who = b.object(&r, "name", {-kInner / 2, 0});
        FriendsPanel::Row out{&r, &b.text(who, "", 0.2f, ink, kOrder + 2), -kInner / 2, kInner - buttonsW - 0.1f};
        // Buttons are laid from the right edge inwards, so the first in the list is the outermost:
        // "decline" at the edge, "accept" to its left.
        float x = kInner / 2 - kSmallW / 2;
        for (auto& [label, press] : buttons) {
            std::string control = name + label;
            // Capitalises the label's first letter inside the joined name: "request0" and
            // "decline" give "request0Decline". The label must not be empty.
            control[name.size()] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
            b.zbutton(&r, control, {x, 0}, label, 0.2f, {kSmallW, kRowH - 0.06f}, kOrder + 3, ink, ground,
                      std::move(press));
            x -= kSmallW + 0.08f;
        }
        return out;
    };
    const auto heading = [&](const std::string& name) {
        GameObject& h = b.object(&card, name, {0, stack.take(0.26f)});
        return &b.text(h, "", 0.17f, ink.withAlpha(0.7f), kOrder + 2, Align::Left, kInner);
    };
    panel.requestsHeading = heading("requestsHeading");
    for (std::size_t i = 0; i < FriendsPanel::kRequestRows; ++i) {
        const std::string n = "request" + std::to_string(i);
        panel.requestRows.push_back(
            row(n, {{"decline", [p, i] { p->decline(i); }}, {"accept", [p, i] { p->accept(i); }}}));
    }
    panel.friendsHeading = heading("friendsHeading");
    for (std::size_t i = 0; i < FriendsPanel::kFriendRows; ++i)
        panel.friendRows.push_back(row("friend" + std::to_string(i), {{"remove", [p, i] { p->remove(i); }}}));

    b.zbutton(&card, "friendsCloseButton", {0, stack.take(0.62f)}, "• back", 0.22f, {kInner, 0.62f}, kOrder + 3,
              ink, ground, [p] { p->close(); });
    // Hidden directly, as close() does nothing before the first open().
    everything.setActive(false);
    return panel;
}

}  // namespace askew
