#pragma once
// Component<T>: a framework component owned by an entity of type T. It knows its owner from the
// moment it is created: inside its constructor and OnCreate, `owner()` reads the entity the entity
// manager is creating it for.
#include <stdexcept>
#include <string>
#include <type_traits>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/framework/Entity/ComponentBase.h>
#include <corvane/framework/Entity/CreatingEntity.h>

namespace Corvane {

template <class T>
class Component : public ComponentBase {
public:
    /// The owner entity. Throws std::invalid_argument when the entity is not a T.
    T* owner() {
        if (!instance) instance = As(CreatingEntity::Current());
        return instance;
    }

private:
    void OnAwake(Interface::IEntity* entity) override {
        if (!instance) instance = As(entity);
    }

    static T* As(Interface::IEntity* entity) {
        if (!entity) return nullptr;
        if constexpr (std::is_same_v<T, Interface::IEntity>) {
            return entity;
        } else {
            auto* typed = dynamic_cast<T*>(entity);
            if (!typed) throw std::invalid_argument("component owner is not of the component's entity type");
            return typed;
        }
    }

    T* instance = nullptr;
};

}  // namespace Corvane
