#include "platform/scene.h"

#include <algorithm>

#include "base/checked.h"
#include "platform/log.h"

namespace askew {
namespace {

// Stands in when no real device is set. It keeps clipboard text in memory so a copy can be read
// back, and otherwise answers with empty values or false.
class NullDevice : public Device {
  public:
    Vec2 screenSize() const override { return {}; }
    std::string modelName() const override { return "unknown"; }
    std::string clipboardText() const override { return clipboard_; }
    bool setClipboardText(const std::string& text) override {
        clipboard_ = text;
        return true;
    }
    bool hasVibrator() const override { return false; }
    void vibrate(int) override {}
    void vibratePattern(const std::vector<int>&) override {}
    void moveToBackground() override {}
    bool openUrl(const std::string&) override { return false; }
    std::filesystem::path dataDir() const override { return {}; }

  private:
    std::string clipboard_;
};

NullAudio gNullAudio;
FallbackMetrics gFallbackMetrics;

// Visits an object before its children. A destroyed object hides its whole subtree, though its
// memory stays until flushDestroyed; inactive objects are visited, unlike in walkActive.
template <class F>
void walk(const std::vector<std::unique_ptr<GameObject>>& list, F&& f) {
    for (const auto& o : list) {
        if (o->destroyed()) continue;
        if (!f(*o)) return;
        walk(o->children(), f);
    }
}

// Depth-first, pre-order, skipping inactive subtrees.
// Every object names as its parent the object whose children hold it.
[[maybe_unused]] bool linksHold(const std::vector<std::unique_ptr<GameObject>>& list, const GameObject* parent) {
    // An empty list holds trivially, which ends the recursion at the leaves. The only outside
    // caller is an ASKEW_ASSERT, hence [[maybe_unused]] for a build where that macro expands to
    // nothing.
    return std::all_of(list.begin(), list.end(), [parent](const auto& o) {
        return o->parent() == parent && linksHold(o->children(), o.get());
    });
}

template <class F>
void walkActive(const std::vector<std::unique_ptr<GameObject>>& list, F&& f) {
    for (const auto& o : list) {
        if (o->destroyed() || !o->activeSelf()) continue;
        f(*o);
        walkActive(o->children(), f);
    }
}

}  // namespace

Scene::Scene()
    : dispatch_(std::make_shared<MainThreadQueue>()),
      audio_(&gNullAudio),
      device_(nullptr),
      fonts_(&gFallbackMetrics) {
    static NullDevice nullDevice;
    device_ = &nullDevice;
}

// Tweens go first because their callbacks hold references to objects that roots_.clear() deletes.
// The queue is closed rather than just released, since a worker holding dispatchHandle() can keep
// it alive after the scene.
Scene::~Scene() {
    tweens_.cancelAll();
    roots_.clear();
    dispatch_->close();
}

void Scene::setAudio(Audio* audio) {
    audio_ = audio ? audio : &gNullAudio;
}
void Scene::setFonts(FontMetrics* fonts) {
    fonts_ = fonts ? fonts : &gFallbackMetrics;
}
void Scene::setDevice(Device* device) {
    static NullDevice nullDevice;
    device_ = device ? device : &nullDevice;
}

// The returned list owns its objects, so erasing an entry deletes that object and its subtree.
std::vector<std::unique_ptr<GameObject>>& Scene::siblingsOf(GameObject* parent) {
    return parent ? parent->children_ : roots_;
}

GameObject& Scene::create(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    // Taken before the move leaves obj empty. The reference stays good when the list grows,
    // because only the unique_ptrs are moved.
    GameObject& ref = *obj;
    ref.parent_ = parent;
    siblingsOf(parent).push_back(std::move(obj));
    return ref;
}

void Scene::destroy(GameObject& object) {
    // Keeps an object from entering doomed_ twice, which would make flushDestroyed look for it
    // again after deleting it.
    if (object.destroyed()) return;
    object.markDestroyed();
    doomed_.push_back(&object);
}

void Scene::destroyAll() {
    // Marking the roots is enough, as descendants go with them. roots_ itself does not change
    // here, so the loop can run over it directly.
    for (const auto& o : roots_) destroy(*o);
}

GameObject* Scene::find(const std::string& name) const {
    GameObject* found = nullptr;
    walk(roots_, [&](GameObject& o) {
        if (o.name == name) found = &o;
        return found == nullptr;
    });
    return found;
}

GameObject* Scene::findWithTag(const std::string& tag) const {
    GameObject* found = nullptr;
    walk(roots_, [&](GameObject& o) {
        if (o.tag == tag) found = &o;
        return found == nullptr;
    });
    return found;
}

std::vector<GameObject*> Scene::findAllWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    walk(roots_, [&](GameObject& o) {
        if (o.tag == tag) out.push_back(&o);
        return true;
    });
    return out;
}

bool Scene::send(const std::string& target, const std::string& action,
                 const std::string& argument) {
    GameObject* obj = find(target);
    if (obj == nullptr) {
        log("send: no object named " + target + " for " + action);
        return false;
    }
    return obj->send(action, argument);
}

void Scene::frame(float dt) {
    time_.delta = dt;
    time_.now += dt;
    ++time_.frame;

    // Runs before the components are gathered, so objects created by queued work take part in this
    // same frame.
    dispatch_->drain();

    scratch_.clear();
    walkActive(roots_, [&](GameObject& o) {
        for (const auto& c : o.components()) scratch_.push_back(c.get());
    });
    // start() and update() may create or destroy objects; scratch_ holds only components
    // that stay alive until flushDestroyed() below.
    std::vector<Component*> frameList;
    // Iterates a local list while borrowing the buffer of scratch_; the swap at the end hands the
    // capacity back for the next frame. Components added from here on are not in the list and get
    // their start() in a later frame.
    frameList.swap(scratch_);
    for (Component* c : frameList) {
        // All pending starts run before the first earlyUpdate. A component that is disabled or
        // inactive now stays unstarted and is tried again next frame.
        if (!c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            c->start();
        }
    }
    for (Component* c : frameList) {
        if (c->started_ && c->isActiveAndEnabled()) c->earlyUpdate(dt);
    }
    // Sits between the two update passes: handlers see what earlyUpdate did, and update() sees
    // what the handlers did.
    routeTouches();
    for (Component* c : frameList) {
        if (c->started_ && c->isActiveAndEnabled()) c->update(dt);
    }
    tweens_.update(dt);
    // Must come after the last use of frameList, whose raw pointers may dangle once this returns.
    flushDestroyed();
    input_.endFrame();
    frameList.clear();
    scratch_.swap(frameList);
}

void Scene::deliver(GameObject* target, void (Component::*fn)(const TouchEvent&),
                    const TouchEvent& e) {
    // Lets routeTouches pass hits and remembered objects unchecked. If onTouchEnter destroys its
    // object, the onTouchDown that follows is dropped here.
    if (target == nullptr || target->destroyed()) return;
    // Copy: a handler may add components to its own object.
    std::vector<Component*> comps;
    for (const auto& c : target->components()) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->isActiveAndEnabled()) (c->*fn)(e);
    }
}

// Remembers per finger which object was pressed and which is under it now. Press on A, slide to B
// and release: A gets enter and down, then exit; B gets enter; A gets drag, then up; B gets exit.
void Scene::routeTouches() {
    Camera* cam = mainCamera();
    for (const Touch& t : input_.touches()) {
        TouchEvent e{t.finger, cam ? cam->screenToWorld(t.screen) : t.screen, t.screen};
        GameObject* hit = raycast(t.screen);
        if (t.isNew) {
            FingerState& st = fingers_[t.finger];
            st.hover = hit;
            st.pressed = hit;
            deliver(hit, &Component::onTouchEnter, e);
            deliver(hit, &Component::onTouchDown, e);
        } else if (t.phase == TouchPhase::Moved) {
            FingerState& st = fingers_[t.finger];
            if (hit != st.hover) {
                GameObject* old = st.hover;
                // Stored before the handlers run, so the state already names the new object while
                // they execute.
                st.hover = hit;
                deliver(old, &Component::onTouchExit, e);
                deliver(hit, &Component::onTouchEnter, e);
            }
            deliver(st.pressed, &Component::onTouchDrag, e);
        }
        // Not an else branch: a tap that begins and ends within one frame still gets both its down
        // and its up.
        if (t.phase == TouchPhase::Ended) {
            auto it = fingers_.find(t.finger);
            if (it == fingers_.end()) continue;
            // Copied because erasing the entry invalidates the iterator, while both objects are
            // still needed below.
            FingerState st = it->second;
            fingers_.erase(it);
            deliver(st.pressed, &Component::onTouchUp, e);
            deliver(st.hover, &Component::onTouchExit, e);
        }
    }
}

// Clears raw pointers to an object about to be deleted, from the finger states and the tweens. It
// recurses because the descendants are deleted along with it.
void Scene::forget(GameObject& obj) {
    for (auto& [finger, st] : fingers_) {
        if (st.pressed == &obj) st.pressed = nullptr;
        if (st.hover == &obj) st.hover = nullptr;
    }
    tweens_.cancelOwner(&obj);
    for (const auto& c : obj.components()) tweens_.cancelOwner(c.get());
    for (const auto& ch : obj.children()) forget(*ch);
}

namespace {
void notifyDestroy(GameObject& obj) {
    // Read once for the whole object: onDisable goes only to components that were in effect,
    // onDestroy to all of them. Parents are told before their children.
    bool active = obj.activeInHierarchy();
    for (const auto& c : obj.components()) {
        if (active && c->enabled()) c->onDisable();
        c->onDestroy();
    }
    for (const auto& ch : obj.children()) notifyDestroy(*ch);
}
}  // namespace

void Scene::flushDestroyed() {
    if (doomed_.empty()) return;
    // Destroy callbacks may destroy more; keep going until nothing is left.
    while (!doomed_.empty()) {
        std::vector<GameObject*> batch;
        // Callbacks below may push to doomed_; the swap keeps this batch fixed and leaves
        // newcomers for the next turn of the loop.
        batch.swap(doomed_);
        // An object whose ancestor is doomed as well goes with that ancestor.
        std::erase_if(batch, [](GameObject* o) {
            // With a panel and its button both doomed, only the panel stays in the batch. Erasing
            // the panel deletes the button too, and a separate entry for the button would then
            // point at freed memory.
            for (GameObject* p = o->parent(); p != nullptr; p = p->parent()) {
                if (p->destroyed()) return true;
            }
            return false;
        });
        for (GameObject* o : batch) {
            // Told before being forgotten, so that a tween the object starts on itself in
            // onDestroy is cancelled as well.
            notifyDestroy(*o);
            forget(*o);
        }
        // A separate pass, so the callbacks of the whole batch run before its first object is
        // deleted.
        for (GameObject* o : batch) {
            auto& list = siblingsOf(o->parent());
            auto it =
                std::find_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
            ASKEW_ASSERT(it != list.end(), "a doomed object stands among its parent's children");
            if (it != list.end()) list.erase(it);
        }
    }
    ASKEW_ASSERT(linksHold(roots_, nullptr), "the scene's parent and child links agree");
}

Camera* Scene::mainCamera() const {
    Camera* first = nullptr;
    Camera* tagged = nullptr;
    // Uses walk, so a camera on an inactive object counts as well.
    walk(roots_, [&](GameObject& o) {
        if (Camera* c = o.get<Camera>()) {
            if (!first) first = c;
            if (o.tag == "MainCamera") tagged = c;
        }
        return tagged == nullptr;
    });
    return tagged ? tagged : first;
}

GameObject* Scene::raycast(Vec2 screen) const {
    Camera* cam = mainCamera();
    if (cam == nullptr) return nullptr;
    return hitTest(cam->screenToWorld(screen));
}

GameObject* Scene::hitTest(Vec2 world) const {
    GameObject* best = nullptr;
    int bestOrder = 0;
    walkActive(roots_, [&](GameObject& o) {
        for (BoxCollider* c : o.getAll<BoxCollider>()) {
            if (!c->enabled() || !c->contains(world)) continue;
            int ord = c->order();
            // The null test lets a first hit with a negative order win; >= gives ties to the later
            // one. Orders 0, 5, 5, 3 in tree order select the second 5.
            if (best == nullptr || ord >= bestOrder) {
                best = &o;
                bestOrder = ord;
            }
        }
    });
    return best;
}

std::vector<DrawItem> Scene::drawList() const {
    std::vector<DrawItem> items;
    walkActive(roots_, [&](GameObject& o) {
        bool any = false;
        Affine2 world;
        for (const auto& c : o.components()) {
            auto* r = dynamic_cast<const Renderer*>(c.get());
            if (r == nullptr || !r->enabled()) continue;
            // The matrix is computed at the first enabled renderer and shared by the object's
            // others; objects without one skip the work.
            if (!any) world = o.transform().worldMatrix();
            any = true;
            items.push_back({r, world});
        }
    });
    // Must be stable: equal orders keep tree order, so later objects are drawn on top, matching
    // the tie rule in hitTest.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.renderer->sortingOrder < b.renderer->sortingOrder;
    });
    return items;
}

// Whatever else drawing comes to read has to be added here too, or a change in it would leave the
// number as it was.
uint64_t Scene::drawSignature() const {
    Fingerprint f;
    f.add(screen_);
    f.add(textZoom_);
    if (const Camera* cam = mainCamera()) {
        f.add(cam->transform().worldMatrix());
        f.add(cam->worldSize);
        f.add(cam->fit);
        f.add(cam->background);
        f.add(cam->letterbox);
    }
    for (const DrawItem& item : drawList()) {
        f.add(item.renderer);
        f.add(item.world);
        item.renderer->fingerprint(f);
    }
    return f.value();
}

float Scene::textScale() const {
    Camera* cam = mainCamera();
    float ppu = cam ? cam->pixelsPerUnit() : 0;
    // Keeps the scale positive when there is no camera or it reports no usable size.
    return ppu > 0 ? ppu : 96.f;
}

// Animates a plain 0 to 1 value and maps it between the position at the time of the call and `to`.
// The callback holds a reference to the object, so withOwner is essential: it lets forget() cancel
// the tween before the object is deleted.
TweenId tweenLocalPosition(GameObject& obj, Vec2 to, float seconds, Ease curve) {
    Vec2 from = obj.transform().localPosition;
    return obj.scene().tweens().start(Tween::value(0, 1, seconds)
                                          .withEase(curve)
                                          .withOwner(&obj)
                                          .updated([&obj, from, to](float t) {
                                              obj.transform().localPosition = lerp(from, to, t);
                                          }));
}

TweenId tweenLocalScale(GameObject& obj, Vec2 to, float seconds, Ease curve) {
    Vec2 from = obj.transform().localScale;
    return obj.scene().tweens().start(Tween::value(0, 1, seconds)
                                          .withEase(curve)
                                          .withOwner(&obj)
                                          .updated([&obj, from, to](float t) {
                                              obj.transform().localScale = lerp(from, to, t);
                                          }));
}

TweenId punchScale(GameObject& obj, Vec2 peak, float seconds) {
    // The target is the peak, so coming back to rest depends on the Punch curve ending at 0
    // instead of 1.
    return tweenLocalScale(obj, peak, seconds, Ease::Punch);
}

TweenId tweenColor(Renderer& renderer, Color to, float seconds, Ease curve) {
    Color from = renderer.color;
    // The owner is the renderer's object, the key under which forget() cancels the tween when that
    // object goes.
    GameObject& obj = renderer.gameObject();
    return obj.scene().tweens().start(
        Tween::value(0, 1, seconds)
            .withEase(curve)
            .withOwner(&obj)
            .updated([&renderer, from, to](float t) { renderer.color = lerp(from, to, t); }));
}

}  // namespace askew
