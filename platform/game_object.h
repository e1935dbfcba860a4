#pragma once
// A node of the scene tree: name, tag, active flag, transform, components, children,
// and named actions that controls can invoke by name ("send a message").

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace askew {

class GameObject;

class Transform {
  public:
    Vec2 localPosition;
    float localRotation = 0;  // degrees, counter-clockwise about z
    Vec2 localScale{1, 1};
    float z = 0;  // kept for layout code that tracks depth; drawing order is sortingOrder

    Affine2 localMatrix() const {
        return Affine2::translateRotateScale(localPosition, localRotation, localScale);
    }
    Affine2 worldMatrix() const;
    Vec2 position() const { return worldMatrix().apply({0, 0}); }
    void setPosition(Vec2 world);
    float rotation() const;  // world degrees
    Vec2 toWorld(Vec2 local) const { return worldMatrix().apply(local); }
    // Nothing when a scale of zero collapses the object.
    std::optional<Vec2> toLocal(Vec2 world) const;

    Transform* parent() const;
    GameObject& gameObject() const { return *owner_; }

  private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
};

using Action = std::function<void(const std::string& argument)>;

class GameObject {
  public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;

    Scene& scene() const { return *scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);
    bool destroyed() const { return destroyed_; }

    // Tree.
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject& createChild(std::string childName);
    // Moves this object under `newParent` (nullptr: the scene root); keepWorld holds its
    // world position, rotation and scale where the parents allow.
    void setParent(GameObject* newParent, bool keepWorld = true);
    GameObject* child(const std::string& childName) const;
    GameObject* findInChildren(const std::string& childName) const;  // depth first

    // Components.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* get() const {
        for (const auto& c : components_) {
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getAll() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        }
        return out;
    }
    template <class T>
    T* getInChildren() const {
        if (T* p = get<T>()) return p;
        for (const auto& ch : children_) {
            if (T* p = ch->getInChildren<T>()) return p;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Named actions.
    void setAction(const std::string& actionName, Action action);
    bool hasAction(const std::string& actionName) const;
    // False (and a log line) when the object has no such action.
    bool send(const std::string& actionName, const std::string& argument = "");

  private:
    friend class Scene;
    void attach(std::unique_ptr<Component> c);
    void activationChanged(bool nowActive);
    void markDestroyed();

    Scene* scene_;
    Transform transform_;
    bool active_ = true;
    bool destroyed_ = false;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::map<std::string, Action> actions_;
};

}  // namespace askew
