/*
 * Builds a demo panel whose buttons report into one status line. The services go in first, then
 * the panel, the status text, and two rows of controls parented to the panel. Nearly every button
 * writes through the shared `say` lambda, while the confirming button names the status object and
 * an action registered on it. One pop-up box serves both pop-up buttons, and its own callbacks
 * report the choice and close it.
 */
#include "ui/gallery_ui.h"

#include <string>

#include "ui/audio_manager.h"
#include "ui/box_popup.h"
#include "ui/framerate_manager.h"
#include "ui/kettle_back_handler.h"
#include "ui/kettle_vibrate.h"
#include "ui/twbutton.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

const Color kInk = Color::rgb(0xEE, 0xEE, 0xEE);
const Color kMuted = Color::rgb(150, 160, 175);
const Color kBlue = Color::rgb(97, 175, 239);
const Color kBlueDown = Color::rgb(62, 118, 168);
const Color kGold = Color::rgb(229, 192, 123);
const Color kNight = Color::rgb(20, 24, 32);

void houseColors(ZButton& b) {
    b.bgUp = kBlue;
    b.textUp = kNight;
    b.bgDown = kBlueDown;
    b.textDown = Color::white();
    b.buttonDownSound = "Sounds/clackHard";
}

}  // namespace

void addUiGallery(Scene& scene, Vec2 centre) {
    GameObject& services = scene.create("uiServices");
    // This goes before high(): attaching a clock resets the request count to zero, so a request
    // counted earlier would be lost.
    services.add<FramerateManagerComponent>();
    // The gallery's easing lanes never stop, so it keeps the high rate for good.
    FramerateManager::instance().high();
    services.add<KettleVibrateComponent>();
    // The handler is one per process, and a second one would only switch itself off, so an
    // existing one is kept.
    if (KettleBackHandler::backHandlerInstance == nullptr) services.add<KettleBackHandler>();
    if (AudioManager::instance() == nullptr) services.add<AudioManager>();

    GameObject& panel = scene.create("uiGallery");
    panel.transform().localPosition = centre;
    addSprite(panel, {5.35f, 1.46f}, Color::rgb(30, 33, 40), 25, Shape::RoundedRectangle, 0.1f);

    GameObject& status = scene.create("uiStatus", &panel);
    status.transform().localPosition = {0, 0.56f};
    auto& statusText = addText(status, "Slide a finger along A-D", 0.15f, kMuted, 26);
    // The button callbacks run after this function has returned, so they carry a copy of this
    // pointer, not a reference to the local. The text renderer has to outlive every button that
    // reports to it.
    TextRenderer* statusPtr = &statusText;
    auto say = [statusPtr](const std::string& s) { statusPtr->text = s; };
    // The confirming button below refers to this action by its name and to this object as
    // "uiStatus"; renaming either means changing tw.message or tw.target as well.
    status.setAction("Surrender",
                     [say](const std::string&) { say("<#E06C75>Surrendered</color>"); });

    // A row of drag-through buttons: one finger sliding along presses each once.
    const float rowY = 0.2f;
    // Centres fall at -2.22, -1.42, -0.62 and 0.18. With a width of 0.72 and a step of 0.8, a gap
    // of 0.08 stays between neighbours, and D ends at 0.54, short of the lock button's left edge
    // at 0.65.
    for (int i = 0; i < 4; ++i) {
        std::string name(1, static_cast<char>('A' + i));
        auto& b = makeZButton(scene, "uiDrag" + name, &panel, {0.72f, 0.5f}, name, 0.24f, 30);
        b.transform().localPosition = {-2.22f + static_cast<float>(i) * 0.8f, rowY};
        houseColors(b);
        b.DragOnOff = true;
        // Each button gets its own tally. It sits behind a shared pointer so that copies of the
        // callback count together, and so that the lambda can change it without being mutable.
        auto count = std::make_shared<int>(0);
        b.SetAction([say, count, name] {
            ++*count;
            say("Pressed " + name + " (" + std::to_string(*count) + ")");
        });
    }

    auto& lock = makeZButton(scene, "uiLock", &panel, {1.1f, 0.5f}, "Lock", 0.22f, 30);
    lock.transform().localPosition = {1.2f, rowY};
    houseColors(lock);
    lock.LockableButton = true;
    ZButton* lockPtr = &lock;
    // Locked is read when the action runs, not when it is set, so the message follows the button's
    // current state.
    lock.SetAction([say, lockPtr] { say(lockPtr->Locked ? "Locked" : "Unlocked"); });

    auto& off = makeZButton(scene, "uiDisabled", &panel, {0.9f, 0.5f}, "Off", 0.22f, 30);
    off.transform().localPosition = {2.22f, rowY};
    houseColors(off);
    // Pressing this button should leave the status line alone; this message appearing there shows
    // that the action ran.
    off.SetAction([say] { say("The disabled button acted!"); });
    off.SetDisabled();

    // A confirming text button: the first tap asks, a tap elsewhere cancels.
    const float row2Y = -0.4f;
    GameObject& confirm = scene.create("uiConfirm", &panel);
    confirm.transform().localPosition = {-1.75f, row2Y};
    auto& confirmBack = addSprite(confirm, {1.7f, 0.5f}, Color::rgb(52, 58, 70), 30,
                                  Shape::RoundedRectangle, 0.12f);
    // Takes the backdrop's size, 1.7 by 0.5, so the collider stays in step with the visible button
    // if that size changes.
    confirm.add<BoxCollider>().size = confirmBack.size;
    GameObject& confirmLabel = scene.create("uiConfirmLabel", &confirm);
    auto& confirmText = addText(confirmLabel, "Surrender", 0.22f, Color::rgb(224, 108, 117), 31);
    auto& tw = confirm.add<TWButton>();
    tw.text = &confirmText;
    tw.target = "uiStatus";
    tw.message = "Surrender";
    tw.requireConfirmation = true;
    tw.confirmationText = "<b>Sure?</b>";

    // Created without the panel as parent. Both buttons below reuse this one box, passing its full
    // content with each Open call.
    BoxPopUpController& popUp = makeBoxPopUp(scene, "uiPopUp");
    BoxPopUpController* pop = &popUp;

    auto& two = makeZButton(scene, "uiPopUp2", &panel, {1.55f, 0.5f}, "Pop-up: 2", 0.22f, 30);
    two.transform().localPosition = {0.12f, row2Y};
    houseColors(two);
    two.SetAction([pop, say] {
        pop->Open(
            "Resign?", "Two buttons: the box waits\nuntil one of them is chosen.", "Keep playing",
            [pop, say] {
                say("Kept playing");
                pop->Close();
            },
            "Resign",
            [pop, say] {
                say("Resigned");
                pop->Close();
            },
            0);
    });

    auto& one = makeZButton(scene, "uiPopUp1", &panel, {1.55f, 0.5f}, "Pop-up: 1", 0.22f, 30);
    one.transform().localPosition = {1.85f, row2Y};
    houseColors(one);
    // The empty second label and null callback leave a single button. The last argument, 0.5 here
    // and 0 for the other box, matches the half second named in the message.
    one.SetAction([pop, say] {
        pop->Open(
            "Daily board",
            "<b>One</b> button. After half a second a tap on the dimmed screen closes the "
            "box too.",
            "OK",
            [pop, say] {
                say("OK");
                pop->Close();
            },
            "", nullptr, 0.5f);
    });
}

}  // namespace askew
