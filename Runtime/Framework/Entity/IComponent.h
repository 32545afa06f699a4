#pragma once
// IComponent: a framework component, created on demand for an entity by the entity manager.
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane::Interface {

class IEntity;

class IComponent {
public:
    /// Every implementation is known to the reflection registry as a component.
    using ReflectedBases = Engine::Bases<IComponent>;

    virtual ~IComponent() = default;
    /// Called once by the entity manager right after creation, with the owner entity.
    virtual void OnAwake(IEntity* owner) = 0;
};

}  // namespace Corvane::Interface
