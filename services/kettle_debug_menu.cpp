/*
 * Builds the debug panel out of scene objects and runs it: a tab row, a column of action buttons
 * and a text console fed from KettleDebug. Initialize creates and wires everything; `start` then
 * turns the queued options into buttons and hides the panel, and `update` toggles it from the
 * keyboard or touch. Showing the panel re-evaluates the button predicates and pulls the log
 * records made since the last pull. Options registered before a menu is wired wait in a
 * process-wide queue.
 */
#include "services/kettle_debug_menu.h"

#include <ctime>

#include "platform/scene.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

// Not owning: the first menu to awake takes it, and only that menu's destructor clears it.
KettleDebugMenu* gDebugMenu = nullptr;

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
    // Fills the caller's own struct, unlike localtime, which shares one buffer.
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
    // Without a predicate the button keeps its initial pressable state and its colours are left
    // alone.
    if (!_validationCheck) return;
    pressable_ = _validationCheck();
    if (button) pressable_ ? button->SetEnabled() : button->SetDisabled();
    if (text) text->color = pressable_ ? normalTextColor : disabledTextColor;
}

std::vector<KettleDebugMenu::Option>& KettleDebugMenu::queuedOptions() {
    // A function-local static, so actions can be registered from other files' static initializers.
    static std::vector<Option> queue;
    return queue;
}

KettleDebugMenu* KettleDebugMenu::instance() {
    return gDebugMenu;
}

KettleDebugMenu::~KettleDebugMenu() {
    if (gDebugMenu == this) gDebugMenu = nullptr;
}

void KettleDebugMenu::awake() {
    if (gDebugMenu == nullptr) gDebugMenu = this;
}

void KettleDebugMenu::Initialize(Scene& scene) {
    if (gDebugMenu != nullptr || scene.find("DebugMenu") != nullptr) {
        logWarning("KettleDebugMenu is already initialized!");
        return;
    }
    // Used as the view when the scene has no main camera.
    Vec2 centre{0, 0}, visible{5.3f, 9.9f};
    if (Camera* cam = scene.mainCamera()) {
        centre = cam->transform().position();
        visible = cam->visibleSize();
    }
    GameObject& root = scene.create("DebugMenu");
    root.transform().localPosition = centre;
    GameObject& panel = scene.create("panel", &root);
    // Much larger than the fallback view, so the backdrop still covers the screen's edges; the
    // collider has the same extent.
    addSprite(panel, {100, 100}, Color{0.05f, 0.05f, 0.07f, 0.92f}, kOrder);
    panel.add<BoxCollider>().size = {100, 100};

    const float top = visible.y / 2 - 0.45f;
    // A view 5.3 wide gives tabs of 1.2 with centres at -1.8, -0.6, 0.6 and 1.8; each button is
    // 0.08 narrower, which leaves the gaps.
    const float tabWidth = (visible.x - 0.5f) / 4;
    const char* tabs[] = {"actions", "console", "refresh", "close"};
    std::vector<ZButton*> row;
    for (int i = 0; i < 4; ++i) {
        float x = -visible.x / 2 + 0.25f + tabWidth * (static_cast<float>(i) + 0.5f);
        row.push_back(&panelButton(scene, std::string(tabs[i]) + "Tab", &panel, {x, top},
                                   tabWidth - 0.08f, tabs[i]));
    }

    GameObject& actions = scene.create("actionsPanel", &panel);
    GameObject& options = scene.create("optionsRoot", &actions);
    options.transform().localPosition = {0, top - 0.75f};
    GameObject& console = scene.create("consolePanel", &panel);
    GameObject& consoleText = scene.create("consoleLogText", &console);
    TextRenderer& text = addText(consoleText, "", kConsoleFontSize, Color::white(), kOrder + 3,
                                 Align::Left, visible.x - 0.4f);
    consoleText.transform().localPosition = {0, -visible.y / 2 + 0.3f};

    auto& menu = root.add<KettleDebugMenu>();
    menu.panel = &panel;
    // The order fixes the indexes the first two tabs pass to showPanel.
    menu._menuPanels = {&actions, &console};
    menu.consoleLogText = &text;
    menu.optionsRootTransform = &options;
    KettleDebugMenu* m = &menu;
    row[0]->SetAction([m] { m->showPanel(0); });
    row[1]->SetAction([m] { m->showPanel(1); });
    row[2]->SetAction([m] { m->Refresh(); });
    row[3]->SetAction([m] { m->SetVisible(!m->isShowing()); });
}

void KettleDebugMenu::RegisterDebugAction(std::string title, std::function<void()> onClick,
                                          std::function<bool()> validationCheck,
                                          bool closeWindowOnPerformed) {
    Option o{std::move(title), std::move(onClick), std::move(validationCheck),
             closeWindowOnPerformed};
    // optionsRootTransform is the parent of the buttons, so a menu that has not been wired yet
    // still queues.
    if (gDebugMenu && gDebugMenu->optionsRootTransform) {
        gDebugMenu->createButton(std::move(o));
    } else {
        queuedOptions().push_back(std::move(o));
    }
}

void KettleDebugMenu::start() {
    for (Option& o : queuedOptions()) createButton(std::move(o));
    // The entries were moved from; left in place, they would become empty buttons in the next
    // menu.
    queuedOptions().clear();
    for (GameObject* p : _menuPanels) p->setActive(false);
    console_.clear();
    if (consoleLogText) consoleLogText->text.clear();
    KettleDebug::Log("Initialization complete!");
    // _isShowing begins as true so that this first call passes the equality test, really
    // deactivates the panel and raises VisibilityChanged.
    SetVisible(false);
}

void KettleDebugMenu::update(float) {
    const Input& in = scene().input();
    // A new touch is required, otherwise three resting fingers would toggle the panel on every
    // frame.
    int newTouches = 0;
    for (const Touch& t : in.touches()) newTouches += t.isNew ? 1 : 0;
    bool threeFingers = in.touches().size() >= 3 && newTouches > 0;
    // Two presses within one frame cancel out; three count as one toggle.
    if (in.shortcutPresses('d') % 2 == 1 || threeFingers) SetVisible(!_isShowing);
}

void KettleDebugMenu::createButton(Option o) {
    if (optionsRootTransform == nullptr) return;
    Vec2 visible = scene().mainCamera() ? scene().mainCamera()->visibleSize() : Vec2{5.3f, 9.9f};
    // Taken before the button joins the list: the first sits at 0, the third at -1.24.
    float y = -static_cast<float>(_kettleButtons.size()) * (kRowHeight + 0.12f);
    ZButton& z = panelButton(scene(), "action_" + o.title, optionsRootTransform, {0, y},
                             visible.x - 0.8f, o.title);
    auto& b = z.gameObject().add<KettleDebugMenuButton>();
    b.button = &z;
    b.text = z.text;
    b._validationCheck = std::move(o.validationCheck);
    KettleDebugMenuButton* bp = &b;
    z.SetAction([this, bp, onClick = std::move(o.onClick), close = o.closeWindowOnPerformed] {
        // Reads the result of the last Refresh and does not run the predicate again; a new button
        // counts as pressable until then.
        if (!bp->pressable()) return;
        if (onClick) onClick();
        if (close) SetVisible(false);
    });
    _kettleButtons.push_back(&b);
}

// An index at or past the end hides every panel, which is how SetVisible closes them.
void KettleDebugMenu::showPanel(std::size_t index) {
    for (std::size_t i = 0; i < _menuPanels.size(); ++i) _menuPanels[i]->setActive(i == index);
}

void KettleDebugMenu::SetVisible(bool active) {
    // Keeps VisibilityChanged to one raise per actual change.
    if (active == _isShowing) return;
    _isShowing = active;
    // An inactive panel neither draws nor takes touches.
    if (panel) panel->setActive(active);
    if (active) {
        // The scene's camera may have changed since the menu was made (splash, game).
        if (Camera* cam = scene().mainCamera())
            transform().setPosition(cam->transform().position());
        showPanel(0);
        Refresh();
    } else {
        showPanel(_menuPanels.size());
    }
    VisibilityChanged.raise(active);
}

void KettleDebugMenu::Refresh() {
    for (KettleDebugMenuButton* b : _kettleButtons) b->Refresh();
    // The cursor starts at 0, so the first pull also brings records made before the menu existed,
    // as far as they are still kept.
    std::vector<DebugLogInfo> fresh = KettleDebug::LogsSince(_lastLogIndex);
    if (fresh.empty()) return;
    for (const DebugLogInfo& r : fresh) {
        console_.push_back(consoleEntry(r));
        if (console_.size() > kConsoleEntries) console_.pop_front();
    }
    layOutConsole();
}

void KettleDebugMenu::layOutConsole() {
    if (consoleLogText == nullptr) return;
    // The newest entry sits at the bottom edge; older ones give way when the block would
    // reach the tab row.
    Vec2 visible = scene().mainCamera() ? scene().mainCamera()->visibleSize() : Vec2{5.3f, 9.9f};
    // In a view 9.9 high the text gets 8.6; the rest is the 0.3 margin below and 1.0 for the tab
    // row above.
    const float room = visible.y - 1.3f;
    float height = 0;
    for (;;) {
        std::string all;
        for (const std::string& e : console_) all += e;
        consoleLogText->text = all;
        height = consoleLogText->measure().y;
        // One entry always stays, even if it is too tall, which also ends the loop when nothing
        // more can be dropped.
        if (height <= room || console_.size() <= 1) break;
        console_.pop_front();
    }
    // Half the height is added so the lower edge stays fixed: a block 4 high in a 9.9 view is
    // placed at -2.65.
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
    // Without a class the method is replaced too, so a free function shows as " : N/A".
    std::string who = r.callerMemberName + " : " +
                      (r.callerMemberName.empty() ? std::string("N/A") : r.callerMethodName);
    std::string message = r.message;
    if (message.size() > kConsoleMessageChars) {
        // The limit is in bytes, so the cut steps back to the start of a character: a two-byte one
        // at 399 and 400 is dropped whole.
        std::size_t cut = kConsoleMessageChars;
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
        message = message.substr(0, cut) + "…";
    }
    // The size tag closes before the message but the colour tag after it, so the message is full
    // size in the type's colour.
    return "<size=80%><" + colorOf(r.logType) + ">[" + clockTime(r.timestamp) + "] (" + who +
           ")</size>\n" + message + "</color>\n\n";
}

}  // namespace askew
