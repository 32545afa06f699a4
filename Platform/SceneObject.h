#pragma once
// SceneObject: a scene object. It has a name, an active flag, a Transform (always the first
// component) and any number of further components, which it owns. The scene it lives in owns
// it; children are destroyed with their parent. Create scene objects with SceneObject::Create
// (they go into the active scene, or into their parent's scene) and destroy them with
// Object::Destroy. Use Handle<SceneObject> to keep a reference.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Component.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Transform.h>

namespace Engine {

class Scene;

class SceneObject final : public Object {
    struct PrivateTag {};

public:
    SceneObject(PrivateTag, std::string name, std::unique_ptr<Transform> transform);
    ~SceneObject() override;

    /// A new active root object in the active scene (or, with a parent, under that parent).
    static SceneObject* Create(std::string name = "SceneObject", Transform* parent = nullptr);
    /// A new active root object in `scene` (the active scene when null).
    static SceneObject* CreateInScene(std::string name, Scene* scene);
    /// The same with a transform of a derived kind (for example a rectangle transform).
    template <class TTransform>
    requires std::is_base_of_v<Transform, TTransform>
    static SceneObject* CreateWith(std::string name, Transform* parent = nullptr) {
        return Make(std::move(name), std::make_unique<TTransform>(), parent, nullptr);
    }

    [[nodiscard]] Transform* transform() const { return transform_; }
    [[nodiscard]] Scene* scene() const { return ownerScene; }

    [[nodiscard]] bool selfActive() const { return isActive; }
    [[nodiscard]] bool activeInTree() const;
    /// Changes the own flag; behaviours below run OnEnable/OnDisable (and OnCreate the first time)
    /// where the effective activity changes.
    void SetActive(bool value);

    /// Whether the object lives in the scene that survives scene changes.
    [[nodiscard]] bool survivesSceneChanges() const;
    /// Marks the object's root (and so the whole hierarchy) to survive scene changes.
    void SurviveSceneChanges();

    /// Adds a component. Behaviours on an active object run OnCreate and OnEnable before this returns
    /// (unless a deferred-awake batch is open; see SceneGraph::DeferredCreate).
    template <class T, class... A>
    requires std::is_base_of_v<Component, T> T* AddComponent(A&&... args) {
        static_assert(!std::is_base_of_v<Transform, T>, "a scene object has exactly one transform");
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }

    /// Adds a component made elsewhere (for example by the reflection registry from a template).
    /// Refuses (returns null) a null component and a second transform.
    Component* AddComponent(std::unique_ptr<Component> component);

    /// Label and layer (0 … 31) a game sorts its objects by; "Untagged" and 0 ("Default") at first.
    std::string tag = "Untagged";
    int layer = 0;
    /// Kept out of object lists shown to the user (the debugger's scene list); the object works as usual.
    bool hideInHierarchy = false;

    /// The first live component of type T (or derived), or null.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }
    /// Depth-first over this object and its descendants (inactive ones only when asked).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const SceneObject& go) {
            if (!found) found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        VisitSubtree(includeInactive, [&](const SceneObject& go) {
            for (auto* t : go.GetComponents<T>()) found.push_back(t);
            return true;
        });
        return found;
    }
    /// This object or its nearest ancestor carrying a T.
    template <class T>
    T* GetComponentInParent() const;

    /// Every live component, the transform first.
    [[nodiscard]] std::vector<Component*> GetAllComponents() const;

    /// The first active object with this name in the loaded scenes; a path "Root/Child" walks
    /// down from a root object. Null when there is none.
    static SceneObject* Find(std::string_view name);

protected:
    void OnDestroyRequested() override;

private:
    friend class Component;
    friend class Behaviour;
    friend class Transform;
    friend class Scene;
    friend class SceneGraph;

    static SceneObject* Make(std::string name, std::unique_ptr<Transform> transform, Transform* parent, Scene* scene);
    void Attach(std::unique_ptr<Component> component);
    /// Takes a destroyed component out of the list (ownership goes to the graveyard).
    std::unique_ptr<Component> Detach(Component* component);
    /// Runs Refresh on every behaviour of this object and its descendants.
    void RefreshSubtree();
    template <class F>
    void VisitSubtree(bool includeInactive, F&& visit) const;
    void SetSceneRecursive(Scene* scene);

    std::vector<std::unique_ptr<Component>> components;
    Transform* transform_ = nullptr;
    Scene* ownerScene = nullptr;
    bool isActive = true;
};

// Component conveniences, defined here because they need the full SceneObject.
template <class T>
T* Component::GetComponent() const {
    return owner ? owner->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return owner ? owner->GetComponents<T>() : std::vector<T*>{};
}

template <class F>
void SceneObject::VisitSubtree(bool includeInactive, F&& visit) const {
    if (!includeInactive && !activeInTree()) return;
    if (!visit(*this)) return;
    for (auto* child : transform_->children()) {
        auto* go = child->sceneObject();
        if (go && !go->IsDestroyed()) go->VisitSubtree(includeInactive, visit);
    }
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (auto* found = t->sceneObject()->GetComponent<T>()) return found;
    return nullptr;
}

}  // namespace Engine
