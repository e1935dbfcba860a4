/*
 * Builds an in-game panel with a page of action buttons and a scrollable log console, and opens or
 * closes it by shortcut or three-finger touch. Actions may be registered at any time: those that
 * come before the menu exists wait in a static queue that start empties into buttons. Each opening
 * recentres the panel on the camera, lays it out for the visible area and refreshes it. Refresh
 * pulls the records made since the last one from KettleDebug, and layOutConsole picks the entries
 * that fit.
 */
#include "services/kettle_debug_menu.h"

#include <algorithm>
#include <ctime>

#include "platform/scene.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

// The one menu in use: set in awake, cleared in the destructor.
KettleDebugMenu* gDebugMenu = nullptr;

// A drag over the console scrolls it, a step per kScrollStep of travel.
class ConsoleDrag : public Component {
  public:
    KettleDebugMenu* menu = nullptr;
    void onTouchDown(const TouchEvent& e) override { lastY_ = e.world.y; }
    void onTouchDrag(const TouchEvent& e) override {
        const float travel = e.world.y - lastY_;
        // The cast drops the fraction: 2.6 steps of travel scroll by 2.
        const int steps = static_cast<int>(travel / KettleDebugMenu::kScrollStep);
        if (steps == 0 || menu == nullptr) return;
        // Moves on by whole steps only, so the remaining 0.6 of a step counts towards the next
        // drag event and slow drags are not lost.
        lastY_ += static_cast<float>(steps) * KettleDebugMenu::kScrollStep;
        // The text follows the finger: pulled down, what was above it (older) comes in.
        menu->scrollConsole(-steps);
    }

  private:
    float lastY_ = 0;
};

Vec2 visibleOf(const Scene& scene) {
    const Camera* cam = scene.mainCamera();
    // Without a camera a portrait-shaped default area stands in, so the layout still has sizes to
    // work with.
    return cam ? cam->visibleSize() : Vec2{5.3f, 9.9f};
}

// Above everything the game draws, so the panel covers pop-ups and the game-over panel.
constexpr int kOrder = 5000;
constexpr float kFontSize = 0.2f;
constexpr float kConsoleFontSize = 0.15f;
constexpr float kRowHeight = 0.5f;

ZButton& panelButton(Scene& scene, const std::string& name, GameObject* parent, Vec2 pos,
                     float width, const std::string& label) {
    ZButton& z =
        makeZButton(scene, name, parent, {width, kRowHeight}, label, kFontSize, kOrder + 2);
    z.transform().localPosition = pos;
    z.bgUp = Color::rgb(60, 64, 72);
    z.bgDown = Color::rgb(95, 100, 112);
    z.textUp = Color::white();
    z.textDown = Color::white();
    return z;
}

// "1:05:09 PM": the 12-hour clock with its marker.
std::string clockTime(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char out[32];
    std::snprintf(out, sizeof out, "%d:%02d:%02d %s", hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return out;
}

}  // namespace

KettleEvent<bool> KettleDebugMenu::VisibilityChanged;

void KettleDebugMenuButton::Refresh() {
    // A button without a check keeps the state it has, so it is never greyed out here.
    if (!_validationCheck) return;
    pressable_ = _validationCheck();
    if (button) pressable_ ? button->SetEnabled() : button->SetDisabled();
    if (text) text->color = pressable_ ? normalTextColor : disabledTextColor;
}

std::vector<KettleDebugMenu::Option>& KettleDebugMenu::queuedOptions() {
    // A function-local static, so actions can be registered while other static objects are still
    // being set up.
    static std::vector<Option> queue;
    return queue;
}

KettleDebugMenu* KettleDebugMenu::instance() {
    return gDebugMenu;
}

KettleDebugMenu::~KettleDebugMenu() {
    // Only the menu in use clears the pointer; destroying another one leaves it alone.
    if (gDebugMenu == this) gDebugMenu = nullptr;
}

void KettleDebugMenu::awake() {
    // The first menu to awake wins, and later ones do not replace it.
    if (gDebugMenu == nullptr) gDebugMenu = this;
}

void KettleDebugMenu::Initialize(Scene& scene) {
    // Looks for the named root as well as the instance, so a second tree is not built in a scene
    // that already has one.
    if (gDebugMenu != nullptr || scene.find("DebugMenu") != nullptr) {
        logWarning("KettleDebugMenu is already initialized!");
        return;
    }
    GameObject& root = scene.create("DebugMenu");
    if (Camera* cam = scene.mainCamera()) root.transform().localPosition = cam->transform().position();
    GameObject& panel = scene.create("panel", &root);
    addSprite(panel, {100, 100}, Color{0.05f, 0.05f, 0.07f, 0.92f}, kOrder);
    panel.add<BoxCollider>().size = {100, 100};

    // Sizes and places come from layOut, each time the menu shows.
    const char* tabs[] = {"actions", "console", "refresh", "close"};
    std::vector<ZButton*> row;
    // Position and width are placeholders until layOut, but the order is fixed: the actions below
    // are bound by index.
    for (const char* tab : tabs)
        row.push_back(&panelButton(scene, std::string(tab) + "Tab", &panel, {0, 0}, 1, tab));

    GameObject& actions = scene.create("actionsPanel", &panel);
    GameObject& options = scene.create("optionsRoot", &actions);
    GameObject& console = scene.create("consolePanel", &panel);
    GameObject& consoleText = scene.create("consoleLogText", &console);
    TextRenderer& text =
        addText(consoleText, "", kConsoleFontSize, Color::white(), kOrder + 3, Align::Left, 1);
    auto& area = console.add<BoxCollider>();
    area.sortingOrder = kOrder + 1;

    // The component is added once the whole tree exists, then wired to it; all the pointers it
    // gets belong to objects under its own root.
    auto& menu = root.add<KettleDebugMenu>();
    menu.panel = &panel;
    menu._menuPanels = {&actions, &console};
    menu.consoleLogText = &text;
    menu.optionsRootTransform = &options;
    menu.tabs_ = row;
    menu.consoleArea_ = &area;
    console.add<ConsoleDrag>().menu = &menu;
    KettleDebugMenu* m = &menu;
    row[0]->SetAction([m] { m->showPanel(0); });
    row[1]->SetAction([m] { m->showPanel(1); });
    row[2]->SetAction([m] { m->Refresh(); });
    // The close tab is part of the panel, so when it can be pressed the menu is showing and the
    // toggle hides it.
    row[3]->SetAction([m] { m->SetVisible(!m->isShowing()); });
    menu.layOut();
}

void KettleDebugMenu::layOut() {
    // For a view of 5.3 by 9.9, `top` is 4.5 and four tabs are 1.2 wide each, with centres running
    // from -1.8 to 1.8.
    const Vec2 visible = visibleOf(scene());
    const float top = visible.y / 2 - 0.45f;
    // At least 1 in the divisor, so an empty tab row does not divide by zero.
    const float tabWidth = (visible.x - 0.5f) / static_cast<float>(std::max<std::size_t>(tabs_.size(), 1));
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        ZButton& z = *tabs_[i];
        z.transform().localPosition = {
            -visible.x / 2 + 0.25f + tabWidth * (static_cast<float>(i) + 0.5f), top};
        const Vec2 size{tabWidth - 0.08f, kRowHeight};
        if (z.bg) z.bg->size = size;
        // The collider has to be resized along with the background, or touches would still follow
        // the old width.
        z.SetCollider(size);
    }
    if (optionsRootTransform) optionsRootTransform->transform().localPosition = {0, top - 0.75f};
    // Only the widths change here; the vertical places were set when the buttons were created and
    // do not depend on the view.
    for (KettleDebugMenuButton* b : _kettleButtons) {
        if (b->button == nullptr) continue;
        const Vec2 size{visible.x - 0.8f, kRowHeight};
        if (b->button->bg) b->button->bg->size = size;
        b->button->SetCollider(size);
    }
    if (consoleLogText) consoleLogText->width = visible.x - 0.4f;
    if (consoleArea_) {
        // Below the tab row, so the tabs keep their touches.
        const float bottom = -visible.y / 2, below = top - kRowHeight / 2 - 0.1f;
        // In the 9.9 high view `below` is 4.15 and `bottom` is -4.95, so the area is 9.1 high and
        // centred at -0.4.
        consoleArea_->size = {visible.x, below - bottom};
        consoleArea_->offset = {0, (below + bottom) / 2};
    }
    layOutConsole();
}

void KettleDebugMenu::RegisterDebugAction(std::string title, std::function<void()> onClick,
                                          std::function<bool()> validationCheck,
                                          bool closeWindowOnPerformed) {
    Option o{std::move(title), std::move(onClick), std::move(validationCheck),
             closeWindowOnPerformed};
    // An action goes straight to a button only when there is a root to hang it on; otherwise it
    // waits for start.
    if (gDebugMenu && gDebugMenu->optionsRootTransform) {
        gDebugMenu->createButton(std::move(o));
    } else {
        queuedOptions().push_back(std::move(o));
    }
}

void KettleDebugMenu::start() {
    for (Option& o : queuedOptions()) createButton(std::move(o));
    // The options were moved from, so the queue must be emptied, or another menu's start would
    // make buttons from the hollow remains.
    queuedOptions().clear();
    for (GameObject* p : _menuPanels) p->setActive(false);
    console_.clear();
    if (consoleLogText) consoleLogText->text.clear();
    KettleDebug::Log("Initialization complete!");
    SetVisible(false);
}

void KettleDebugMenu::update(float) {
    const Input& in = scene().input();
    int newTouches = 0;
    for (const Touch& t : in.touches()) newTouches += t.isNew ? 1 : 0;
    // Needs a touch that began this frame, so holding three fingers down toggles once and not on
    // every frame.
    bool threeFingers = in.touches().size() >= 3 && newTouches > 0;
    // Two presses within one frame cancel out, as two toggles would.
    if (in.shortcutPresses('d') % 2 == 1 || threeFingers) SetVisible(!_isShowing);
}

void KettleDebugMenu::createButton(Option o) {
    if (optionsRootTransform == nullptr) return;
    const Vec2 visible = visibleOf(scene());
    // Rows are 0.62 apart, counted from the buttons already there: the third one lands at -1.24.
    float y = -static_cast<float>(_kettleButtons.size()) * (kRowHeight + 0.12f);
    ZButton& z = panelButton(scene(), "action_" + o.title, optionsRootTransform, {0, y},
                             visible.x - 0.8f, o.title);
    auto& b = z.gameObject().add<KettleDebugMenuButton>();
    b.button = &z;
    b.text = z.text;
    b._validationCheck = std::move(o.validationCheck);
    KettleDebugMenuButton* bp = &b;
    // The button's action owns its callbacks. It asks pressable() at the time of the press, so the
    // answer is that of the latest Refresh, and it closes the menu only after the action has run.
    z.SetAction([this, bp, onClick = std::move(o.onClick), close = o.closeWindowOnPerformed] {
        if (!bp->pressable()) return;
        if (onClick) onClick();
        if (close) SetVisible(false);
    });
    _kettleButtons.push_back(&b);
}

void KettleDebugMenu::showPanel(std::size_t index) {
    // An index past the last panel matches none and hides them all, which SetVisible uses when
    // closing.
    for (std::size_t i = 0; i < _menuPanels.size(); ++i) _menuPanels[i]->setActive(i == index);
}

void KettleDebugMenu::SetVisible(bool active) {
    // Asking for the present state does nothing, so listeners hear only real changes.
    if (active == _isShowing) return;
    _isShowing = active;
    // An inactive panel neither draws nor takes touches.
    if (panel) panel->setActive(active);
    if (active) {
        // The scene's camera may have changed since the menu was made (splash, game).
        if (Camera* cam = scene().mainCamera())
            transform().setPosition(cam->transform().position());
        layOut();
        showPanel(0);
        Refresh();
    } else {
        showPanel(_menuPanels.size());
    }
    // Raised last, so listeners find the panel already laid out and filled, or hidden.
    VisibilityChanged.raise(active);
}

void KettleDebugMenu::Refresh() {
    for (KettleDebugMenuButton* b : _kettleButtons) b->Refresh();
    // Moves _lastLogIndex to the current count, so each record reaches the console once.
    std::vector<DebugLogInfo> fresh = KettleDebug::LogsSince(_lastLogIndex);
    if (fresh.empty()) return;
    for (const DebugLogInfo& r : fresh) {
        console_.push_back(consoleEntry(r));
        // Scrolled back, the view stays on what it shows.
        if (scrollBack_ > 0) ++scrollBack_;
        if (console_.size() > kConsoleEntries) console_.pop_front();
    }
    // Dropping the oldest entries can leave the offset beyond what remains; this keeps at least
    // one entry at or before the view's end.
    scrollBack_ = std::min(scrollBack_, console_.empty() ? 0 : console_.size() - 1);
    layOutConsole();
}

void KettleDebugMenu::scrollConsole(int entries) {
    const long long most = console_.empty() ? 0 : static_cast<long long>(console_.size()) - 1;
    // Added up as signed numbers, because the offset is unsigned: at 1, a scroll of -3 gives -2
    // and is clamped to 0 instead of wrapping.
    scrollBack_ = static_cast<std::size_t>(
        std::clamp(static_cast<long long>(scrollBack_) + entries, 0LL, most));
    layOutConsole();
}

void KettleDebugMenu::layOutConsole() {
    if (consoleLogText == nullptr) return;
    // The entry scrolled to sits at the bottom edge, with as many older ones above it as fit
    // under the tab row.
    const Vec2 visible = visibleOf(scene());
    // In a 9.9 high view this is 8.6. The text starts at -4.65 and so reaches 3.95 at most, below
    // the tab row's lower edge at 4.25.
    const float room = visible.y - 1.3f;
    // One past the lowest entry shown: with 10 entries and an offset of 3 it is 7, so entry 6 sits
    // at the bottom.
    std::size_t end = console_.size() - std::min(scrollBack_, console_.size());
    std::size_t begin = end;
    std::string shown;
    float height = 0;
    // Tries a text by putting it in the renderer and measuring it, and keeps it only if it fits.
    // The first entry is taken even when it is too tall, so the console is not blank while it has
    // entries.
    auto fits = [&](std::string more) {
        consoleLogText->text = more;
        const float h = consoleLogText->measure().y;
        if (h > room && !shown.empty()) return false;
        shown = std::move(more);
        height = h;
        return true;
    };
    while (begin > 0 && fits(console_[begin - 1] + shown)) --begin;
    // Back at the oldest entry, the view fills with newer ones rather than stand half empty.
    while (begin == 0 && end < console_.size() && fits(shown + console_[end])) {
        ++end;
        // Keeps the offset in step with `end`. With 10 entries and an offset of 9, if four fit,
        // `end` goes from 1 to 4 and the offset to 6. It cannot go below zero, since `end` is
        // still short of the size.
        --scrollBack_;
    }
    // A refused try leaves its longer text in the renderer, so the accepted one has to be put
    // back.
    consoleLogText->text = shown;
    // Left-aligned text lays out from its wrap box's centre.
    consoleLogText->transform().localPosition = {0, -visible.y / 2 + 0.3f + height / 2};
}

std::string KettleDebugMenu::colorOf(LogType type) {
    switch (type) {
        case LogType::Error:
        case LogType::Exception:
            return "#FF0000";
        case LogType::Warning:
            return "#FFFF00";
        case LogType::Assert:
        case LogType::Log:
            break;
    }
    return "#FFFFFF";
}

std::string KettleDebugMenu::consoleEntry(const DebugLogInfo& r) {
    std::string who = r.callerMemberName + " : " +
                      (r.callerMemberName.empty() ? std::string("N/A") : r.callerMethodName);
    std::string message = r.message;
    // The limit is in bytes. The cut moves back to the start of a character, so a multi-byte one
    // is dropped whole rather than split.
    if (message.size() > kConsoleMessageChars) {
        std::size_t cut = kConsoleMessageChars;
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
        message = message.substr(0, cut) + "…";
    }
    // The size tag covers only the header line, while the colour runs on through the message.
    return "<size=80%><" + colorOf(r.logType) + ">[" + clockTime(r.timestamp) + "] (" + who +
           ")</size>\n" + message + "</color>\n\n";
}

}  // namespace askew
