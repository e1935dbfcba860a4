/*
 * Carries one sign-in from opening to answer. open() stores the caller's answer and shows the
 * card, whose buttons call createAccount(), signIn() or playOffline(). The first two pass begin(),
 * which checks the fields and sets busy_, then send a request that comes back through answerFor()
 * to answered(). Success closes the dialog; failure leaves it open with the reason. Both ways out
 * end in close(), which calls the stored answer. The builder must set the field and message
 * pointers first, since several methods use them unchecked.
 */
#include "shell/screens/sign_in_dialog.h"

#include "services/askew_online_social.h"
#include "services/kettle_social.h"
#include "shell/game_scene.h"
#include "shell/online_platform.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "ui/kettle_back_handler.h"

namespace askew {
namespace {

constexpr std::size_t kMinPassword = 8;  // the service's own limits
constexpr std::size_t kMaxPassword = 128;
constexpr std::size_t kMaxName = 24;

// The order of the tests matters: named() only tells a device account from a full one once
// somebody is signed in.
std::string introFor(const KettleSocialAskewImplementation& account) {
    if (!account.IsAuthenticated())
        return "Sign in to keep your progress in the cloud and take it to your other devices.";
    if (!account.named())
        return "Your progress is kept for this device. Create an account to take it to your "
               "other devices, or sign in to one you have.";
    return "Signed in as " + account.userName() + ". Sign in to another account, or create a "
           "new one.";
}

}  // namespace

void SignInDialog::open(std::function<void(bool)> answer, const std::string& notice) {
    // A second request while open waits for the same answer.
    if (showing_) {
        if (answer) {
            // The old answer is moved out first because the new lambda goes into the same member.
            // With requests A, B and C, the third wraps the pair made by the second, so they are
            // called in the order A, B, C. An empty A is skipped.
            auto first = std::move(answer_);
            answer_ = [first, answer](bool ok) {
                if (first) first(ok);
                answer(ok);
            };
        }
        // Leaving here keeps the typed fields and the message line, and avoids a second back-stack
        // entry: close() pops just one.
        return;
    }
    answer_ = std::move(answer);
    showing_ = true;
    if (auto* back = KettleBackHandler::backHandlerInstance)
        back->PushToBackStack([this] { playOffline(); });
    if (frameRate) frameRate->requestHigh();
    if (intro && account) intro->text = introFor(*account);
    if (message) message->text = notice;
    // Only the password is emptied; a name typed before is still there on reopening.
    if (password) password->setValue("");
    if (everything) everything->setActive(true);
    if (name) name->focus();
}

// Tests the name first, so with both fields wrong only the name is reported. The bounds are
// inclusive: a name of 24 passes, one of 25 does not. Both field pointers must be set.
std::string SignInDialog::problem() const {
    const std::size_t n = utf8Length(name->value());
    if (n < 3 || n > kMaxName) return "A name has 3 to 24 characters.";
    const std::size_t p = password->value().size();
    if (p < kMinPassword || p > kMaxPassword) return "A password has at least 8 characters.";
    return "";
}

// After a true result the caller has to send a request with answerFor(), because only answered()
// clears busy_. Closing the dialog does not clear it, so a request still under way blocks a new
// one even after reopening.
bool SignInDialog::begin(const std::string& working) {
    if (busy_ || account == nullptr) return false;
    if (std::string why = problem(); !why.empty()) {
        message->text = why;
        problemShown_ = why;
        return false;
    }
    // With this empty, update() leaves the working text alone.
    problemShown_.clear();
    busy_ = true;
    message->text = working;
    return true;
}

std::function<void(bool, std::string)> SignInDialog::answerFor(const std::string& failedTo) {
    // The request may finish after this component is destroyed. The weak pointer expires with
    // alive_, so it is tested before `this` is used.
    return [this, alive = alive(), failedTo](bool ok, const std::string& why) {
        if (!alive.expired()) answered(ok, why, failedTo);
    };
}

void SignInDialog::createAccount() {
    if (!begin("Creating the account...")) return;
    // A device account keeps its progress and simply gets a name and password.
    if (account->IsAuthenticated() && !account->named()) {
        account->nameAccount(name->value(), password->value(), answerFor("create the account"));
    } else {
        // Reached when nobody is signed in, and also when the current account already has a name.
        account->createAccount(name->value(), password->value(), answerFor("create the account"));
    }
}

void SignInDialog::signIn() {
    if (!begin("Signing in...")) return;
    account->signInWithPassword(name->value(), password->value(), answerFor("sign in"));
}

// Follows the fields after a refused request. With the name "Al" and a short password the line
// speaks of the name; at "Ala" it changes to the password; once that has 8 characters problem() is
// empty, the line clears and this stops checking.
void SignInDialog::update(float) {
    if (problemShown_.empty() || !showing_ || busy_) return;
    const std::string now = problem();
    if (now == problemShown_) return;
    // Mended, or another problem now: the line follows what is typed.
    if (message && message->text == problemShown_) message->text = now;
    problemShown_ = now;
}

void SignInDialog::answered(bool ok, const std::string& why, const std::string& failedTo) {
    // Cleared before the showing_ test, or an answer arriving after the dialog closed would leave
    // begin() refusing for good.
    busy_ = false;
    if (!showing_) return;
    password->setValue("");
    if (ok) return close(true);
    // problemShown_ is empty by now, so update() does not replace this reason although the
    // password was just cleared.
    message->text = "Could not " + failedTo + ": " + why + ". Try again, or play offline.";
}

void SignInDialog::playOffline() {
    if (!showing_) return;
    if (account) account->signInCanceled();
    close(false);
}

// State, back stack and widgets are settled before the callbacks run, so onClose and the answer
// already find the dialog closed.
void SignInDialog::close(bool signedIn) {
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    name->blur();
    password->blur();
    password->setValue("");
    if (everything) everything->setActive(false);
    if (frameRate) frameRate->requestLow();
    if (social) social->IsAuthenticated();
    if (onClose) onClose();
    // Moved to a local first, so an answer that calls open() again can store a new one without
    // destroying the function that is running.
    if (auto answer = std::move(answer_)) answer(signedIn);
}

// The component sits on root, while hiding and showing switch the child `everything`. The account
// is used without a null check, so the platform must supply one.
SignInDialog& buildSignInDialog(SceneBuilder& b, GameObject& game, OnlinePlatform& platform) {
    using namespace layout;
    constexpr float kCardW = kMinViewWidth - 0.1f, kCardH = 6.5f;
    constexpr float kInner = kCardW - 0.5f;
    constexpr float kText = 0.21f;
    constexpr float kFieldH = 0.62f;
    constexpr int kOrder = 800;  // over the menus, the panels and the first-launch quiz
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = overlayGround(b.pal);
    const Color ink = kOverlayInk;

    GameObject& root = b.object(&game, "SignInDialog", {0, 0});
    auto& dialog = root.add<SignInDialog>();
    dialog.account = platform.askewOnline();
    dialog.social = &platform.social();
    dialog.account->showSignInDialog = [shown = &dialog, alive = dialog.alive()](
                                           std::function<void(bool)> answer) {
        if (alive.expired()) return answer(false);  // the scene has gone
        shown->open(std::move(answer));
    };
    GameObject& everything = b.object(&root, "everything", {0, centreY});
    dialog.everything = &everything;
    GameObject& card = modalCard(b, everything, {kCardW, kCardH}, kOrder);

    // Rows are taken from the top down, so the order of the take() calls is the order on the card.
    // Their heights add up to 5.0 of the card's 6.5, the rest being gaps and margins; a new row
    // needs a taller card.
    VerticalStack rows(kCardH / 2 - 0.25f, 0.12f);
    GameObject& title = b.object(&card, "title", {0, rows.take(0.5f)});
    b.text(title, SignInDialog::kTitle, 0.4f, ink, kOrder + 2);
    GameObject& intro = b.object(&card, "intro", {0, rows.take(0.8f)});
    dialog.intro = &b.text(intro, "", kText, ink.withAlpha(0.85f), kOrder + 2, Align::Center, kInner);

    auto field = [&](const std::string& label, const std::string& hint, bool secret) -> TextField& {
        GameObject& caption = b.object(&card, label + "Label", {0, rows.take(0.26f)});
        b.text(caption, label, 0.18f, ink.withAlpha(0.7f), kOrder + 2, Align::Left, kInner);
        GameObject& box = b.object(&card, label + "Field", {0, rows.take(kFieldH)});
        b.sprite(box, {kInner, kFieldH}, lerp(ground, ink, 0.12f), kOrder + 2,
                 Shape::RoundedRectangle, 0.1f);
        b.collider(box, {kInner, kFieldH}, kOrder + 3);
        GameObject& text = b.object(&box, "text", {0, 0});
        auto& f = box.add<TextField>();
        f.shown = &b.text(text, hint, 0.26f, ink, kOrder + 3, Align::Left, kInner - 0.3f);
        f.placeholder = hint;
        f.secret = secret;
        f.ink = ink;
        return f;
    };
    dialog.name = &field("Name", "3 to 24 characters", false);
    dialog.name->maxCharacters = kMaxName;
    dialog.password = &field("Password", "at least 8 characters", true);
    dialog.password->maxCharacters = kMaxPassword;

    GameObject& message = b.object(&card, "message", {0, rows.take(0.7f)});
    dialog.message = &b.text(message, "", 0.2f, b.pal.selectedPieceColor, kOrder + 2, Align::Center, kInner);
    tintFromPalette(message, &ColorPalette::Palette::selectedPieceColor);

    const float rowY = rows.take(0.62f);
    // Despite its name this is a whole button's size. If kInner were 4, each button would be 1.925
    // wide and centred 1.0375 from the middle, leaving 0.15 between them and ending at the card's
    // inner edges.
    const Vec2 half{(kInner - 0.15f) / 2, 0.62f};
    const float side = (kInner - half.x) / 2;
    SignInDialog* d = &dialog;
    b.zbutton(&card, "dialogCreateButton", {-side, rowY}, "create account", 0.22f, half, kOrder + 3, ink,
              ground, [d] { d->createAccount(); });
    b.zbutton(&card, "dialogSignInButton", {side, rowY}, "sign in", 0.22f, half, kOrder + 3, ink, ground,
              [d] { d->signIn(); });
    b.zbutton(&card, "dialogOfflineButton", {0, rows.take(0.62f)}, "play offline", 0.22f, {kInner, 0.62f},
              kOrder + 3, ink, ground, [d] { d->playOffline(); });

    // Tab and Return move from the name to the password; Return there signs in.
    TextField* name = dialog.name;
    TextField* password = dialog.password;
    name->onTab = name->onSubmit = [name, password] {
        name->blur();
        password->focus();
    };
    password->onTab = [name, password] {
        password->blur();
        name->focus();
    };
    password->onSubmit = [d] { d->signIn(); };
    // A field can gain focus without Tab or Return, so each one also blurs the other, leaving a
    // single field with the focus.
    name->onFocus = [password] { password->blur(); };
    password->onFocus = [name] { name->blur(); };
    everything.setActive(false);
    return dialog;
}

}  // namespace askew
