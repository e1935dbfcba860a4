#pragma once
// The scene: a tree of GameObjects plus the services its components reach through it
// (time, input, tweens, sound, device, fonts, the main-thread queue). One frame reads as:
// drain the queue, start new components, route touches, update, run tweens, remove the
// destroyed.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/renderers.h"
#include "platform/rich_text.h"
#include "platform/services.h"
#include "platform/tween.h"

namespace askew {

struct DrawItem {
    const Renderer* renderer;
    Affine2 world;
};

class Scene {
  public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Objects.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // Removed at the end of the current (or next) frame; their tweens are cancelled.
    void destroy(GameObject& object);
    // Every object, as when one scene gives way to the next.
    void destroyAll();
    // Depth first in tree order; inactive objects are found too, destroyed ones never.
    GameObject* find(const std::string& name) const;
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findAllWithTag(const std::string& tag) const;
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Invokes `action` on the object named `target`; false and a log line when either is missing.
    bool send(const std::string& target, const std::string& action,
              const std::string& argument = "");

    // The frame.
    void frame(float dt);

    // Services.
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Tweener& tweens() { return tweens_; }
    const Tweener& tweens() const { return tweens_; }
    MainThreadQueue& dispatch() { return *dispatch_; }
    // For worker threads that may outlive a scene: hold the queue, not the scene.
    std::shared_ptr<MainThreadQueue> dispatchHandle() const { return dispatch_; }
    Audio& audio() const { return *audio_; }
    Device& device() const { return *device_; }
    FontMetrics& fonts() const { return *fonts_; }
    void setAudio(Audio* audio);
    void setDevice(Device* device);
    void setFonts(FontMetrics* fonts);

    // The folder the game's resources are read from (fonts, sounds, images).
    const std::filesystem::path& assetsDir() const { return assetsDir_; }
    void setAssetsDir(std::filesystem::path dir) { assetsDir_ = std::move(dir); }

    // Screen in pixels (drawable size, high-DPI aware).
    Vec2 screenSize() const { return screen_; }
    void setScreenSize(Vec2 pixels) { screen_ = pixels; }

    // Cameras and hits.
    // The camera on the object tagged "MainCamera", else the first camera found.
    Camera* mainCamera() const;
    // The active collider under a screen point with the highest order (later in tree
    // order wins a tie), or nullptr.
    GameObject* raycast(Vec2 screen) const;
    GameObject* hitTest(Vec2 world) const;

    // Renderers of active objects, in drawing order.
    std::vector<DrawItem> drawList() const;
    // Everything drawing reads, folded into one number: an equal one draws the same picture.
    uint64_t drawSignature() const;
    // Pixels per world unit at which texts are measured and drawn.
    float textScale() const;
    // The player's text size: texts that follow it are measured and drawn this much larger.
    float textZoom() const { return textZoom_; }
    void setTextZoom(float zoom) { textZoom_ = zoom > 0 ? zoom : 1; }

  private:
    friend class GameObject;
    struct FingerState {
        GameObject* pressed = nullptr;
        GameObject* hover = nullptr;
    };
    void routeTouches();
    void deliver(GameObject* target, void (Component::*fn)(const TouchEvent&), const TouchEvent& e);
    void flushDestroyed();
    void forget(GameObject& obj);
    std::vector<std::unique_ptr<GameObject>>& siblingsOf(GameObject* parent);

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<GameObject*> doomed_;
    std::map<int, FingerState> fingers_;
    std::vector<Component*> scratch_;
    Time time_;
    Input input_;
    Tweener tweens_;
    std::shared_ptr<MainThreadQueue> dispatch_;
    Audio* audio_;
    Device* device_;
    FontMetrics* fonts_;
    Vec2 screen_{540, 960};
    float textZoom_ = 1;
    std::filesystem::path assetsDir_;
};

// Tweens of common object properties; each is owned by (and cancelled with) the object.
TweenId tweenLocalPosition(GameObject& obj, Vec2 to, float seconds, Ease curve = Ease::Linear);
TweenId tweenLocalScale(GameObject& obj, Vec2 to, float seconds, Ease curve = Ease::Linear);
// Swells the scale toward `peak` and settles back to where it was.
TweenId punchScale(GameObject& obj, Vec2 peak, float seconds);
TweenId tweenColor(Renderer& renderer, Color to, float seconds, Ease curve = Ease::Linear);

}  // namespace askew
