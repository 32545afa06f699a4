#pragma once
// EntityManager: the registry of framework components, at most one per (entity, component
// type), created on demand and owned here until their entity is destroyed or the manager's
// disable step runs. Freeing is deferred to the main-thread queue so that a component destroyed
// from inside its own call chain stays valid until that chain returns. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <corvane/framework/Entity/IComponent.h>
#include <corvane/platform/DataObject.h>

namespace Engine {
class Type;
}

namespace Corvane::Interface {
class IEntity;
}

namespace Corvane::Core {

class EntityManager : public Engine::DataObject {
public:
    using Factory = std::function<std::unique_ptr<Interface::IComponent>()>;

    ~EntityManager() override;

    /// The component of `type` on `entity`, created on first request. Throws
    /// std::invalid_argument when `type` is not a creatable component type or the component's
    /// owner type does not match the entity.
    Interface::IComponent* FindComponent(Interface::IEntity* entity, const Engine::Type& type);
    /// The same by static type.
    template <class T>
    T* FindComponent(Interface::IEntity* entity) {
        static_assert(std::is_base_of_v<Interface::IComponent, T>, "T must be a framework component");
        static_assert(!std::is_abstract_v<T>, "T must be a concrete component type");
        return static_cast<T*>(FindComponent(entity, std::type_index(typeid(T)), TypeName<T>(), [] {
            return std::unique_ptr<Interface::IComponent>(std::make_unique<T>());
        }));
    }
    /// The core of both forms: `make` builds the component when there is none of `type`; it is
    /// named `name`.
    Interface::IComponent* FindComponent(Interface::IEntity* entity, std::type_index type, const std::string& name,
                                         const Factory& make);

    /// The component of `type` on `entity` if it exists (never creates).
    [[nodiscard]] Interface::IComponent* GetComponent(Interface::IEntity* entity, std::type_index type) const;

    /// Destroys every component of `entity` and forgets it. Nothing happens for an entity
    /// without components.
    void Destroy(Interface::IEntity* entity);

    [[nodiscard]] bool Contains(Interface::IEntity* entity) const { return entities.count(entity) != 0; }
    [[nodiscard]] std::size_t entityCount() const { return entities.size(); }

    /// The name a new component of `type` gets: the registered simple name, else the simple
    /// name of the C++ type.
    static std::string ComponentName(std::type_index type);

    /// The entity whose component is being created at this moment (null otherwise).
    [[nodiscard]] Interface::IEntity* instance() const;

    void OnEnable() {}
    /// Destroys every known entity's components, then empties the registry.
    void OnDisable();

private:
    struct Entry {
        std::type_index type;
        std::unique_ptr<Interface::IComponent> component;
    };
    using Components = std::vector<Entry>;

    template <class T>
    static std::string TypeName();
    void DestroyComponents(Components components);

    std::unordered_map<Interface::IEntity*, Components> entities;
    // Destroyed components, freed at the next drain of the main-thread queue (one may be
    // destroyed inside its own call chain) or with this manager, whichever comes first: a queue
    // that is never drained again (after the quit) must not free them during the process's
    // exit, when what their destructors use is gone.
    using Retired = std::vector<std::unique_ptr<Interface::IComponent>>;
    std::shared_ptr<Retired> retired = std::make_shared<Retired>();
};

template <class T>
std::string EntityManager::TypeName() {
    return ComponentName(std::type_index(typeid(T)));
}

}  // namespace Corvane::Core
