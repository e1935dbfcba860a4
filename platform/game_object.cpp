/*
 * Keeps the scene tree and tells components when they become live. World transforms are worked out
 * on demand by walking up the parents, and an object is active only if its ancestors are too.
 * Components attached to an active object wake at once; the others wait for activationChanged,
 * which setActive starts and which recurses down the subtree. Parents own their children, so
 * changing parents hands over a unique_ptr. Destruction here only sets flags, which the lookups by
 * name respect.
 */
#include "platform/game_object.h"

#include <algorithm>

#include "base/checked.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace askew {

Transform& Component::transform() const {
    return owner_->transform();
}
Scene& Component::scene() const {
    return owner_->scene();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ != nullptr && !owner_->destroyed() && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // While the object is inactive or the component has not woken, only the flag changes;
    // activationChanged reads it later and calls onEnable then.
    if (owner_ == nullptr || !owner_->activeInHierarchy() || !awoken_) return;
    if (on) {
        onEnable();
    } else {
        onDisable();
    }
}

Affine2 Transform::worldMatrix() const {
    Affine2 m = localMatrix();
    for (const GameObject* p = owner_->parent(); p != nullptr; p = p->parent()) {
        // Ancestors multiply from the left, nearest first, so a point passes through the object's
        // own matrix before its parents'.
        m = p->transform().localMatrix() * m;
    }
    return m;
}

Transform* Transform::parent() const {
    GameObject* p = owner_->parent();
    return p ? &p->transform() : nullptr;
}

void Transform::setPosition(Vec2 world) {
    const Transform* p = parent();
    if (p == nullptr) {
        localPosition = world;
        return;
    }
    // A parent scaled to zero has no inverse; the position then stays as it was.
    if (auto inv = p->worldMatrix().inverse()) localPosition = inv->apply(world);
}

float Transform::rotation() const {
    return worldMatrix().rotationDegrees();
}

std::optional<Vec2> Transform::toLocal(Vec2 world) const {
    auto inv = worldMatrix().inverse();
    if (!inv) return std::nullopt;
    return inv->apply(world);
}

GameObject::GameObject(Scene& scene, std::string n) : name(std::move(n)), scene_(&scene) {
    transform_.owner_ = this;
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o != nullptr; o = o->parent_) {
        if (!o->active_) return false;
    }
    return true;
}

void GameObject::activationChanged(bool nowActive) {
    if (!active_) return;  // its own flag keeps the subtree as it was
    for (auto& c : components_) {
        if (nowActive && !c->awoken_) {
            // Set before the call, so an activation started from within awake cannot wake the
            // component twice.
            c->awoken_ = true;
            c->awake();
        }
        if (!c->enabled_ || !c->awoken_) continue;
        if (nowActive) {
            c->onEnable();
        } else {
            c->onDisable();
        }
    }
    // By index, as a callback may add children and move the vector's storage.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->activationChanged(nowActive);
}

void GameObject::setActive(bool on) {
    if (on == active_) return;
    bool parentActive = parent_ == nullptr || parent_->activeInHierarchy();
    // Under an inactive ancestor nothing changes in effect, so no callbacks run.
    if (!parentActive) {
        active_ = on;
        return;
    }
    // activationChanged returns at once when active_ is false, so the flag is raised before the
    // call here and lowered after it below.
    if (on) {
        active_ = true;
        activationChanged(true);
    } else {
        activationChanged(false);
        active_ = false;
    }
}

GameObject& GameObject::createChild(std::string childName) {
    return scene_->create(std::move(childName), this);
}

void GameObject::setParent(GameObject* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    for (GameObject* p = newParent; p != nullptr; p = p->parent_) {
        if (p == this) {
            log("setParent: " + name + " cannot become its own descendant");
            return;
        }
    }
    // Taken before the move, since worldMatrix follows parent_.
    Affine2 world = transform_.worldMatrix();
    auto& from = scene_->siblingsOf(parent_);
    auto it =
        std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    ASKEW_ASSERT(it != from.end(), "an object stands among its parent's children");
    if (it == from.end()) return;
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    parent_ = newParent;
    scene_->siblingsOf(newParent).push_back(std::move(self));
    if (keepWorld) {
        Affine2 parentWorld = newParent ? newParent->transform().worldMatrix() : Affine2{};
        if (auto inv = parentWorld.inverse()) {
            Affine2 local = *inv * world;
            transform_.localPosition = {local.tx, local.ty};
            transform_.localRotation = local.rotationDegrees();
            // Splits the matrix back into scales, with any mirroring put into y: unrotated, a = 2,
            // b = 0 and a determinant of -6 give sx = 2 and sy = -3. Shear has no field to hold it
            // and is lost.
            float sx = std::sqrt(local.a * local.a + local.b * local.b);
            float sy = local.determinant() / (sx > 0 ? sx : 1);
            transform_.localScale = {sx, sy};
        }
    }
}

GameObject* GameObject::child(const std::string& childName) const {
    for (const auto& c : children_) {
        if (!c->destroyed_ && c->name == childName) return c.get();
    }
    return nullptr;
}

// A match deep below an earlier child wins over a later direct child, and a destroyed child hides
// its whole subtree.
GameObject* GameObject::findInChildren(const std::string& childName) const {
    for (const auto& c : children_) {
        if (c->destroyed_) continue;
        if (c->name == childName) return c.get();
        if (GameObject* g = c->findInChildren(childName)) return g;
    }
    return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component* raw = c.get();
    // Stored before awake runs, so awake can already find the component through get.
    components_.push_back(std::move(c));
    if (activeInHierarchy() && !destroyed_) {
        raw->awoken_ = true;
        raw->awake();
        if (raw->enabled_) raw->onEnable();
    }
}

void GameObject::setAction(const std::string& actionName, Action action) {
    if (action) {
        actions_[actionName] = std::move(action);
    } else {
        actions_.erase(actionName);
    }
}

bool GameObject::hasAction(const std::string& actionName) const {
    return actions_.count(actionName) != 0;
}

bool GameObject::send(const std::string& actionName, const std::string& argument) {
    auto it = actions_.find(actionName);
    if (it == actions_.end()) {
        log("send: " + name + " has no action " + actionName);
        return false;
    }
    // A copy, so an action may replace or remove itself while it runs.
    Action a = it->second;
    a(argument);
    return true;
}

void GameObject::markDestroyed() {
    destroyed_ = true;
    for (auto& c : children_) c->markDestroyed();
}

}  // namespace askew
