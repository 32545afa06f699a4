#pragma once
// ComponentBase: the engine data object behind every Component<T>, with the moments a framework
// component has: created (OnCreate) and enabled (OnEnable) when the entity manager makes it, and
// destroyed (OnDestroy) when its entity goes away. Owned by the entity manager.
#include <corvane/framework/Entity/IComponent.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane::Core {
class EntityManager;
}

namespace Corvane {

class ComponentBase : public Engine::DataObject, public Interface::IComponent {
public:
    /// What the reflection registry knows every framework component converts to.
    using ReflectedBases = Engine::Bases<Engine::DataObject, Engine::Object, Interface::IComponent>;

protected:
    /// Creation step; `owner` already works here.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    /// Destroy step (runs once, when the entity manager destroys the component).
    virtual void OnDestroy() {}

    void OnDestroyRequested() override;

private:
    friend class Core::EntityManager;
    bool destroyStepRan = false;
};

}  // namespace Corvane
