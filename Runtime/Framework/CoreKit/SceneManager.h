#pragma once
// SceneManager (core): the registry of per-scene objects, one per type, that game code looks
// up, and the flag that tells everyone a scene load started here is running. The registry
// outlives scene changes: entries go only through UnRegister or the disable step. Main thread
// only. (Scene loading itself is added with the content work.)
#include <typeindex>
#include <unordered_map>

#include "Framework/BaseKit/IEntity.h"
#include "Platform/DataObject.h"

namespace Corvane::Interface {
class IEntity;
}

namespace Corvane::Core {

class SceneManager : public Engine::DataObject {
public:
    /// True while a load started by this manager is running. Written only by the manager.
    bool isLoading = false;

    /// Stores `entity` under T; the first registration of a type wins.
    template <class T>
    void Register(T* entity) {
        static_assert(std::is_base_of_v<Interface::IEntity, T>, "T must be an entity type");
        if (entity) objects.try_emplace(std::type_index(typeid(T)), static_cast<Interface::IEntity*>(entity));
    }

    /// The object stored under T, or null.
    template <class T>
    T* Get() const {
        auto it = objects.find(std::type_index(typeid(T)));
        return it == objects.end() ? nullptr : static_cast<T*>(it->second);
    }

    /// Removes the object stored under T, if any.
    template <class T>
    void UnRegister() {
        objects.erase(std::type_index(typeid(T)));
    }

    void OnEnable() {}
    /// Empties the registry and clears isLoading.
    void OnDisable() {
        objects.clear();
        isLoading = false;
    }

private:
    std::unordered_map<std::type_index, Interface::IEntity*> objects;
};

}  // namespace Corvane::Core
