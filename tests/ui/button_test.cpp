/*
 * Drives two kinds of button through simulated touches and checks their looks, flags, sounds and
 * actions. ZButton changes colours on press and release, can lock, can act on release and can take
 * part in a drag across several buttons, which it tracks in static state shared by all of them.
 * TWButton sends a named message to another object and can first ask for confirmation by changing
 * its label. Fixtures set a button's options and then step the scene once, so that it has started
 * before the first touch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/ui/ui_fixture.h"
#include "ui/audio_manager.h"
#include "ui/twbutton.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

// Four different colours, so a look can be recognised from the background or the text alone.
const Color kBgUp = Color::rgb(10, 20, 200);
const Color kTextUp = Color::rgb(250, 250, 0);
const Color kBgDown = Color::rgb(100, 100, 100);
const Color kTextDown = Color::rgb(0, 255, 0);

void colour(ZButton& b) {
    b.bgUp = kBgUp;
    b.textUp = kTextUp;
    b.bgDown = kBgDown;
    b.textDown = kTextDown;
}

// Compares the whole colour, alpha included.
bool looksDown(const ZButton& b) {
    return b.bg->color == kBgDown;
}

using ZButtons = UiScene;

// Finger 1 is ignored both when it is the only finger and when finger 0 rests elsewhere.
TEST_F(ZButtons, ASecondFingerNeverPressesAButton) {
    int presses = 0;
    ZButton& b = button("b", {0, 0}, &presses);
    colour(b);
    h.step();

    h.tap({0, 0}, 1);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(looksDown(b));

    // Finger 0 is down elsewhere; finger 1 lands on the button and lifts.
    h.touchDown({2, 3}, 0);
    h.touchDown({0, 0}, 1);
    h.touchUp({0, 0}, 1);
    h.touchUp({2, 3}, 0);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(looksDown(b));

    // The control: the same spot does react to finger 0, so the zeros above are not due to a
    // missed button.
    h.tap({0, 0}, 0);
    EXPECT_EQ(presses, 1);
}

// Three drag-enabled buttons in a row, each with its own press counter. The counters are members,
// so the addresses handed to the buttons stay valid for the whole test.
class DragRow : public UiScene {
  protected:
    DragRow() {
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            ZButton& b = button(names[i], {xs[i], 0}, &presses[i]);
            colour(b);
            b.DragOnOff = true;
            row[i] = &b;
        }
        h.step();
    }
    const float xs[3] = {-1.5f, 0, 1.5f};
    int presses[3] = {0, 0, 0};
    ZButton* row[3] = {};
};

// The drag runs A, B, C, B, A. Each button fires when first entered; the two on the way back are
// already in the dragged-through list, so all counters stay at 1.
TEST_F(DragRow, OneFingerPressesEachButtonOnceAndSlidingBackDoesNotPressAgain) {
    h.touchDown({xs[0], 0});
    EXPECT_TRUE(ZButton::AnyButtonDown());
    EXPECT_TRUE(looksDown(*row[0]));
    h.touchMove({xs[1], 0});
    EXPECT_FALSE(looksDown(*row[0]));  // left behind: up look
    EXPECT_TRUE(looksDown(*row[1]));
    h.touchMove({xs[2], 0});
    EXPECT_EQ(ZButton::LastButton(), row[2]);
    h.touchMove({xs[1], 0});
    h.touchMove({xs[0], 0});
    EXPECT_EQ(presses[0], 1);
    EXPECT_EQ(presses[1], 1);
    EXPECT_EQ(presses[2], 1);
    // Coming back to A brings neither a press nor the down look.
    EXPECT_FALSE(looksDown(*row[0]));
    h.touchUp({xs[0], 0});
    EXPECT_FALSE(ZButton::AnyButtonDown());

    // The next touch starts a fresh drag: every button can be pressed again.
    h.touchDown({xs[2], 0});
    h.touchMove({xs[1], 0});
    h.touchUp({xs[1], 0});
    EXPECT_EQ(presses[2], 2);
    EXPECT_EQ(presses[1], 2);
    EXPECT_EQ(presses[0], 1);
}

// The touch began on A but ends on C, so it is C that must return to its up look and play its
// release sound.
TEST_F(DragRow, LiftingTheFingerReleasesTheLastButtonEntered) {
    row[2]->buttonUpSound = "Sounds/undo";
    h.touchDown({xs[0], 0});
    h.touchMove({xs[1], 0});
    h.touchMove({xs[2], 0});
    EXPECT_TRUE(looksDown(*row[2]));
    // Removes any sounds from the drag itself, leaving just those of the release.
    h.audio().clear();
    // The scene hands the up to the button the drag began on; that one passes it on.
    h.touchUp({xs[2], 0});
    EXPECT_FALSE(looksDown(*row[2]));
    EXPECT_EQ(ZButton::LastButton(), nullptr);
    EXPECT_FALSE(ZButton::AnyButtonDown());
    ASSERT_EQ(h.audio().plays().size(), 1u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/undo");
}

// Destroys both the button last entered and the one the drag began on while the finger is still
// down. The static drag state must not keep pointing at either of them.
TEST_F(DragRow, ADestroyedButtonLeavesNoDragBehind) {
    h.touchDown({xs[0], 0});
    h.touchMove({xs[1], 0});
    scene().destroy(row[1]->gameObject());
    scene().destroy(row[0]->gameObject());
    h.step();
    EXPECT_FALSE(ZButton::AnyButtonDown());
    EXPECT_EQ(ZButton::LastButton(), nullptr);
    EXPECT_TRUE(ZButton::AlreadyDraggedThrough().empty());
    h.touchMove({xs[2], 0});  // entering the third must not press it: no drag is going on
    h.touchUp({xs[2], 0});
    EXPECT_EQ(presses[2], 0);
}

// Runs every look from the same down state and compares both colours with their alphas. Up, down
// and the lock looks are expected at full alpha; disabled and half disabled dim the text more
// strongly than the background.
TEST_F(ZButtons, LooksSetColoursAlphasAndTheDisabledFlag) {
    struct Case {
        const char* name;
        std::function<void(ZButton&)> apply;
        Color bg, text;
        float bgAlpha, textAlpha;
        std::optional<bool> disabled;  // what the look sets the flag to, if anything
    };
    const Case cases[] = {
        {"up", [](ZButton& b) { b.SetButtonUpState(); }, kBgUp, kTextUp, 1, 1, {}},
        {"down", [](ZButton& b) { b.SetButtonDownState(); }, kBgDown, kTextDown, 1, 1, {}},
        {"enabled", [](ZButton& b) { b.SetEnabled(); }, kBgUp, kTextUp, 1, 1, false},
        {"disabled", [](ZButton& b) { b.SetDisabled(); }, kBgUp, kTextUp, 0.5f, 0.03f, true},
        {"half", [](ZButton& b) { b.SetHalfDisabled(); }, kBgUp, kTextUp, 0.8f, 0.24f, true},
        {"locked", [](ZButton& b) { b.SetLockedState(true); }, kBgDown, kTextDown, 1, 1, {}},
        {"unlocked", [](ZButton& b) { b.SetLockedState(false); }, kBgUp, kTextUp, 1, 1, {}},
    };
    ZButton& b = button("b", {0, 0}, nullptr);
    colour(b);
    h.step();
    b.text->text = "changed in passing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the down look means that the looks based on the up colours have to change
        // something to pass.
        b.SetButtonDownState();
        // The flag is first set to the opposite value, so a look that forgot to write it would
        // fail.
        if (c.disabled) b.Disabled = !*c.disabled;
        c.apply(b);
        EXPECT_EQ(b.bg->color, c.bg.withAlpha(c.bgAlpha));
        EXPECT_EQ(b.text->color, c.text.withAlpha(c.textAlpha));
        if (c.disabled) {
            EXPECT_EQ(b.Disabled, *c.disabled);
        }
    }
    EXPECT_EQ(b.text->text, "b");  // the enable/disable looks bring the label back

    // The fade would end at white after 1, and advance(2) goes well past that. The lock comes
    // before SetDisabled, so the background must keep the plain up colour left by the last case:
    // neither white nor dimmed to 0.5.
    b.TweenColors(Color::white(), Color::white(), 1);
    b.LockColor(true);
    b.SetDisabled();
    h.advance(2);
    // The look change stopped the fade, and a locked colour is never changed.
    EXPECT_EQ(b.bg->color, kBgUp);
}

// Hiding turns off the main text and every additional text, and sets Disabled as well. Showing the
// button again must undo that, or the last tap would not count.
TEST_F(ZButtons, HiddenButtonsDrawNothingAndIgnoreTouches) {
    int presses = 0;
    ZButton& b = button("b", {0, 0}, &presses);
    b.additionalText.push_back(&scene().create("extra", &b.gameObject()).add<TextRenderer>());
    h.step();
    b.SetHidden(true);
    EXPECT_TRUE(b.isHidden());
    EXPECT_TRUE(b.Disabled);
    EXPECT_FALSE(b.text->enabled());
    EXPECT_FALSE(b.additionalText[0]->enabled());
    h.tap({0, 0});
    EXPECT_EQ(presses, 0);
    b.SetHidden(false);
    EXPECT_FALSE(b.isHidden());
    h.tap({0, 0});
    EXPECT_EQ(presses, 1);
}

// A lockable button runs its action on each tap, when locking and when unlocking, so two taps give
// 2. A DoOnRelease button takes the down look at once but acts only when the finger lifts.
TEST_F(ZButtons, LockableButtonsToggleAndReleaseActionsWaitForTheUp) {
    int locks = 0, releases = 0;
    ZButton& lock = button("lock", {-1.5f, 0}, &locks);
    colour(lock);
    lock.LockableButton = true;
    ZButton& late = button("late", {1.5f, 0}, &releases);
    colour(late);
    late.DoOnRelease = true;
    h.step();

    h.tap({-1.5f, 0});
    EXPECT_TRUE(lock.Locked);
    EXPECT_TRUE(looksDown(lock));  // released, but locked buttons keep the down look
    h.tap({-1.5f, 0});
    EXPECT_FALSE(lock.Locked);
    EXPECT_FALSE(looksDown(lock));
    EXPECT_EQ(locks, 2);

    h.touchDown({1.5f, 0});
    EXPECT_EQ(releases, 0);
    EXPECT_TRUE(looksDown(late));
    h.touchUp({1.5f, 0});
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(looksDown(late));
}

// With DoOnRelease set, both the press and the release have a chance to act or to repaint, and
// neither may.
TEST_F(ZButtons, ADisabledButtonNeitherActsNorLosesItsLook) {
    int presses = 0;
    ZButton& b = button("b", {0, 0}, &presses);
    colour(b);
    b.DoOnRelease = true;
    // Disabled before the first step, so start-up has to keep the dimmed look too.
    b.SetDisabled();
    h.step();
    h.tap({0, 0});
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(b.bg->color, kBgUp.withAlpha(0.5f));
    b.SetEnabled();
    h.tap({0, 0});
    EXPECT_EQ(presses, 1);
}

// A tap gives two plays in order, down before up. No AudioManager is created, so the button's own
// sounds do not depend on one.
TEST_F(ZButtons, SoundsPlayOnPressAndRelease) {
    ZButton& b = button("b", {0, 0}, nullptr);
    b.buttonDownSound = "Sounds/clackHard";
    b.buttonDownVolume = 0.5f;
    b.buttonUpSound = "Sounds/clickclack";
    h.step();
    h.tap({0, 0});
    ASSERT_EQ(h.audio().plays().size(), 2u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/clackHard");
    EXPECT_FLOAT_EQ(h.audio().plays()[0].volume, 0.5f);
    EXPECT_EQ(h.audio().plays()[1].path, "Sounds/clickclack");
}

// The button finds its receiver by the object name "board" and the action by the message, so both
// strings must match what is set up here. The handler stores each argument it gets, which lets
// tests count messages.
class TWButtons : public UiScene {
  protected:
    TWButtons() {
        GameObject& target = scene().create("board");
        target.setAction("Surrender", [this](const std::string& arg) { received.push_back(arg); });
        GameObject& obj = scene().create("surrender");
        // The tap area is 2 wide and 0.6 high around the origin: a tap at {0, 0} hits it and one
        // at {0, 3} misses.
        obj.add<BoxCollider>().size = {2, 0.6f};
        label = &scene().create("label", &obj).add<TextRenderer>();
        label->text = "Surrender";
        tw = &obj.add<TWButton>();
        tw->target = "board";
        tw->message = "Surrender";
        tw->requireConfirmation = true;
        tw->confirmationText = "Sure?";
        h.step();
    }
    std::vector<std::string> received;
    TextRenderer* label = nullptr;
    TWButton* tw = nullptr;
};

// The first tap only changes the label and sets confirming. A tap elsewhere must undo both without
// sending, after which the question starts over and needs two taps again.
TEST_F(TWButtons, AConfirmationIsCancelledByATapElsewhereAndSentOnTheSecondTap) {
    h.tap({0, 0});
    EXPECT_EQ(label->text, "Sure?");
    EXPECT_TRUE(tw->confirming);
    EXPECT_TRUE(received.empty());

    h.tap({0, 3});
    EXPECT_EQ(label->text, "Surrender");
    EXPECT_FALSE(tw->confirming);
    EXPECT_TRUE(received.empty());

    h.tap({0, 0});
    // Sends exactly one message and puts the label back, ready for the next question.
    h.tap({0, 0});
    EXPECT_THAT(received, ::testing::ElementsAre(""));
    EXPECT_EQ(label->text, "Surrender");
    EXPECT_FALSE(tw->confirming);

    // Turning the button off also drops a pending question.
    h.tap({0, 0});
    tw->gameObject().setActive(false);
    EXPECT_EQ(label->text, "Surrender");
}

TEST_F(TWButtons, WithoutConfirmationOneTapSendsTheArgument) {
    tw->requireConfirmation = false;
    tw->argument = "7";
    h.tap({0, 0});
    EXPECT_THAT(received, ::testing::ElementsAre("7"));
    EXPECT_EQ(label->text, "Surrender");
}

// Two taps, because with confirmation on a single one would send nothing even from an enabled
// button.
TEST_F(TWButtons, ADisabledButtonIgnoresTapsAndShowsItsLabelAtHalfAlpha) {
    tw->disable();
    EXPECT_FLOAT_EQ(label->color.a, 0.5f);
    h.tap({0, 0});
    h.tap({0, 0});
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(label->text, "Surrender");
    h.audio().clear();
    tw->enable();
    EXPECT_FLOAT_EQ(label->color.a, 1.f);
    // With the question switched off, one tap is enough to show that enable() took effect.
    tw->requireConfirmation = false;
    h.tap({0, 0});
    EXPECT_EQ(received.size(), 1u);
}

// Confirmation is still on, so the first tap asks, the second sends and the third asks again; the
// sound does not depend on which of these a tap does.
TEST_F(TWButtons, TapsPlayTheStandardOrTheButtonsOwnSound) {
    // The standard tap sound comes from the AudioManager, so one has to exist and have started
    // before the first tap.
    scene().create("sounds").add<AudioManager>();
    h.step();
    h.audio().clear();
    h.tap({0, 0});
    ASSERT_EQ(h.audio().plays().size(), 1u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/clackHard");

    tw->customButtonNoise = "Sounds/lossSolo";
    h.tap({0, 0});
    ASSERT_EQ(h.audio().plays().size(), 2u);
    EXPECT_EQ(h.audio().plays()[1].path, "Sounds/lossSolo");

    tw->audioOn = false;
    h.tap({0, 0});
    // Still two plays: with audioOn false even the button's own sound stays silent.
    EXPECT_EQ(h.audio().plays().size(), 2u);
}

}  // namespace
}  // namespace askew
