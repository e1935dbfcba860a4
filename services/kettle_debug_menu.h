#pragma once
// The developer panel: a tab of registered action buttons and a tab with the diagnostics
// log's console. Hidden until Ctrl+D or a three-finger tap; the app creates it only in
// debug builds or when asked for on the command line.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/renderers.h"
#include "services/kettle_debug.h"
#include "services/kettle_helper.h"

namespace askew {

class Scene;
class ZButton;

// An action button; it can be pressed exactly while its predicate holds.
class KettleDebugMenuButton : public Component {
  public:
    TextRenderer* text = nullptr;
    ZButton* button = nullptr;
    std::function<bool()> _validationCheck;  // none: always pressable
    Color normalTextColor = Color::white();
    Color disabledTextColor = Color::rgb(120, 120, 120);

    void Refresh();
    bool pressable() const { return pressable_; }

  private:
    bool pressable_ = true;
};

class KettleDebugMenu : public Component {
  public:
    // Console entries kept to scroll back through; older ones go (the records stay in
    // KettleDebug). The console shows as many of them as fit, the newest at the bottom.
    static constexpr std::size_t kConsoleEntries = 300;
    // A drag of this many world units over the console moves it by one entry.
    static constexpr float kScrollStep = 0.3f;
    static constexpr std::size_t kConsoleMessageChars = 400;

    static KettleEvent<bool> VisibilityChanged;

    // Builds the menu in `scene`; a second call warns and builds nothing.
    static void Initialize(Scene& scene);
    static KettleDebugMenu* instance();
    // Made at once when the menu exists, else when it starts, in registration order.
    static void RegisterDebugAction(std::string title, std::function<void()> onClick,
                                    std::function<bool()> validationCheck = {},
                                    bool closeWindowOnPerformed = false);

    // One record as the console shows it: the time and origin in the type's colour over the
    // message, then a blank line.
    static std::string consoleEntry(const DebugLogInfo& record);
    // "#FF0000" for errors and exceptions, "#FFFF00" for warnings, "#FFFFFF" otherwise.
    static std::string colorOf(LogType type);

    // Wired by Initialize.
    GameObject* panel = nullptr;
    std::vector<GameObject*> _menuPanels;  // actions, console
    TextRenderer* consoleLogText = nullptr;
    GameObject* optionsRootTransform = nullptr;
    std::uint64_t _lastLogIndex = 0;

    ~KettleDebugMenu() override;
    void awake() override;
    void start() override;
    void update(float dt) override;

    void SetVisible(bool active);
    void Refresh();
    bool isShowing() const { return _isShowing; }
    const std::vector<KettleDebugMenuButton*>& buttons() const { return _kettleButtons; }
    void showPanel(std::size_t index);
    // Positive: older entries come into view; negative: back towards the newest.
    void scrollConsole(int entries);
    // Entries newer than the console shows (0: it follows the newest).
    std::size_t consoleScrolledBack() const { return scrollBack_; }

  private:
    struct Option {
        std::string title;
        std::function<void()> onClick;
        std::function<bool()> validationCheck;
        bool closeWindowOnPerformed = false;
    };
    void createButton(Option option);
    // Fits tabs, actions and console to the camera as it is now: the window (and the
    // camera's size) may have changed since the menu was built.
    void layOut();
    void layOutConsole();

    static std::vector<Option>& queuedOptions();
    bool _isShowing = true;
    std::vector<KettleDebugMenuButton*> _kettleButtons;
    std::vector<ZButton*> tabs_;
    BoxCollider* consoleArea_ = nullptr;
    std::deque<std::string> console_;
    std::size_t scrollBack_ = 0;
};

}  // namespace askew
