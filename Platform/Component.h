#pragma once
// Component: something attached to a scene object (its Transform, behaviours, UI elements...).
// The scene object owns its components; a component lives until it or its scene object is
// destroyed. Plain components have no moments; Behaviour adds them.
#include <vector>

#include <corvane/platform/Object.h>

namespace Engine {

class SceneObject;
class Transform;

class Component : public Object {
public:
    /// The scene object this component is attached to (never null while the component lives).
    [[nodiscard]] SceneObject* sceneObject() const { return owner; }
    [[nodiscard]] Transform* transform() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;

protected:
    void OnDestroyRequested() override;

private:
    friend class SceneObject;
    SceneObject* owner = nullptr;
};

}  // namespace Engine
