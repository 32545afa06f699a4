#pragma once
// Entity extensions: a framework component of an entity, and destroying an entity's components.
// Call them qualified (Corvane::Destroy): inside a scene-object class the engine's own
// Object::Destroy would be found first.
#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/Entity/ManagerAccess.h>

namespace Corvane {

/// GlobalManager.Entity.FindComponent(entity, T); null when the global manager is not alive.
template <class T>
T* FindComponent(Interface::IEntity* entity) {
    auto* manager = Detail::EntityManagerOrNull();
    return manager ? manager->FindComponent<T>(entity) : nullptr;
}

/// Destroys the entity's components when the global manager is alive; otherwise nothing.
inline void Destroy(Interface::IEntity* entity) {
    if (auto* manager = Detail::EntityManagerOrNull()) manager->Destroy(entity);
}

}  // namespace Corvane
