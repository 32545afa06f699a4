#pragma once
// PoolManager: pools of scene objects keyed by their template path. Pop hands out a spare
// instance (active, a root object) or loads a new one from the asset manager (named after its
// path, surviving scene changes); Push parks an instance, inactive, under a group object named
// path + "-Pool" below the global manager's "PoolManager" child. The disable step forgets every
// pool and group but destroys nothing. Reached as GlobalManager::Pool(); owned by the boot setup.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <corvane/framework/BaseKit/SceneObjectPool.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>

namespace Corvane::Core {

class PoolManager : public Engine::DataObject {
public:
    /// A spare instance of `path`, or a newly loaded one. Fails (the error rethrown at co_await)
    /// when the template cannot be loaded.
    Engine::Task<Engine::SceneObject*> Pop(std::string path);
    /// The same; calls `callback` with the object when one was obtained (never on failure).
    void Pop(std::string path, std::function<void(Engine::SceneObject*)> callback);
    /// Parks `obj` in the pool of its name. Null, destroyed or already parked objects: nothing.
    void Push(Engine::SceneObject* obj);

    /// Keeps the global manager's "PoolManager" child as the parent of the groups.
    void OnEnable();
    /// Forgets every pool and group (parked objects stay in the scene).
    void OnDisable();

    /// For inspection: spare instances of `path` (0 without a pool).
    [[nodiscard]] std::size_t SpareCount(const std::string& path) const;

private:
    Engine::Task<void> RunPop(std::string path, std::function<void(Engine::SceneObject*)> callback);

    std::map<std::string, Engine::Handle<Engine::SceneObject>, std::less<>> parents;
    std::map<std::string, std::unique_ptr<SceneObjectPool>, std::less<>> pools;
    Engine::Handle<Engine::Transform> poolManager;
};

}  // namespace Corvane::Core
