#pragma once
// Entity: the ready-made behaviour base for entities. When created it injects its marked fields;
// when destroyed it destroys its framework components. Derived classes that override OnCreate or
// OnDestroy call the base first.
#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/Bases.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

class Entity : public Engine::Behaviour, public Interface::IEntity {
public:
    /// What the reflection registry knows every entity converts to.
    using ReflectedBases = Engine::Bases<Engine::Behaviour, Engine::Component, Engine::Object, Interface::IEntity>;

    [[nodiscard]] Engine::Transform* transform() const override { return Engine::Component::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Engine::Component::sceneObject(); }

protected:
    /// Injects the marked fields.
    void OnCreate() override;
    /// Destroys this entity's framework components (nothing once the application quits).
    void OnDestroy() override;
};

}  // namespace Corvane
