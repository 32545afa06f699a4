#pragma once
// SceneManager (core): loads scenes by name from the bundle named scenes (through the asset
// manager, replacing the open scenes), keeps the registry of per-scene objects, one per type,
// that game code looks up, and the flag that tells everyone a scene load started here is
// running. The registry outlives scene changes: entries go only through UnRegister or the
// disable step. Main thread only.
#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/platform/AsyncOperation.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Scene.h>
#include <corvane/platform/Task.h>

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

    /// The object stored under T, or null (also once that object has been destroyed).
    template <class T>
    T* Get() const {
        auto it = objects.find(std::type_index(typeid(T)));
        return it == objects.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// Removes the object stored under T, if any.
    template <class T>
    void UnRegister() {
        objects.erase(std::type_index(typeid(T)));
    }

    /// Loads the scene "Scenes/" + name and completes once it is loaded. A failure is logged as a
    /// warning (the caller sees none) and clears isLoading.
    Engine::Task<void> Load(std::string name);
    /// Starts loading the scene and calls `callback` with the engine's scene-load operation as
    /// soon as the load has started (isLoading is cleared right after). Failures as in Load.
    void LoadAsync(std::string name, std::function<void(Engine::AsyncOperation<Engine::Scene*>)> callback);
    /// The name of the active scene.
    [[nodiscard]] std::string ToString() const;

    void OnEnable() {}
    /// Empties the registry and clears isLoading.
    void OnDisable() {
        objects.clear();
        isLoading = false;
    }

private:
    Engine::Task<Engine::AsyncOperation<Engine::Scene*>> StartLoad(const std::string& name);
    Engine::Task<void> RunLoadAsync(std::string name,
                                    std::function<void(Engine::AsyncOperation<Engine::Scene*>)> callback);
    static void Warn(const std::string& name, std::exception_ptr error);

    // Handles: an entry outlives its object (a scene unloaded before its owner unregistered it),
    // and then reads as null instead of pointing at freed memory.
    std::unordered_map<std::type_index, Engine::Handle<Interface::IEntity>> objects;
};

}  // namespace Corvane::Core
