/*
 * Recycles scene objects: Push parks an object under its name, and Pop hands it out again or loads
 * a new one when it gets no usable spare. Both maps are keyed by object name, which matches the
 * template path because Pop sets it, so a renamed object lands in another pool. OnEnable should
 * run before the first Push, since it finds the parent for new groups.
 */
#include <corvane/framework/CoreKit/PoolManager.h>

#include <stdexcept>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>

namespace Corvane::Core {

Engine::Task<Engine::SceneObject*> PoolManager::Pop(std::string path) {
    // Only one spare is tried: with three parked and the one taken already destroyed, a new object
    // is loaded and two stay pooled.
    if (auto it = pools.find(path); it != pools.end() && it->second->count() > 0) {
        if (auto* spare = it->second->Pop().get()) {
            spare->SetActive(true);
            spare->transform()->SetParent(nullptr, true);
            co_return spare;
        }
        // Destroyed while parked: a new instance takes its place.
    }
    auto* assets = GlobalManager::Asset();
    if (!assets) throw std::runtime_error("the asset manager is not available");
    Engine::SceneObject* loaded = co_await assets->Load<Engine::SceneObject>(path);
    if (!loaded) throw std::runtime_error("the template " + path + " could not be loaded");
    loaded->SurviveSceneChanges();
    loaded->SetName(path);
    co_return loaded;
}

Engine::Task<void> PoolManager::RunPop(std::string path, std::function<void(Engine::SceneObject*)> callback) {
    Engine::SceneObject* obj = nullptr;
    try {
        obj = co_await Pop(std::move(path));
    } catch (...) {
        co_return;  // the asset manager has reported the failure
    }
    // Called outside the try block, so an exception from the callback is not swallowed as a failed
    // load.
    if (callback) callback(obj);
}

void PoolManager::Pop(std::string path, std::function<void(Engine::SceneObject*)> callback) {
    (void)RunPop(std::move(path), std::move(callback));  // runs on by itself
}

void PoolManager::Push(Engine::SceneObject* obj) {
    if (!Engine::Object::IsAlive(obj)) return;
    const std::string& name = obj->name();
    auto group = parents.find(name);
    if (group != parents.end() && group->second) {
        auto pool = pools.find(name);
        if (pool == pools.end() || !pool->second->Push(obj)) return;
        obj->transform()->SetParent(group->second->transform(), true);
    } else {
        // A first push of this name (or its group was destroyed from outside): a new group.
        auto* created = Engine::SceneObject::Create(name + "-Pool");
        created->transform()->SetParent(poolManager.get(), true);
        // Replaces any earlier pool of this name and takes the object directly, so no Push call
        // follows.
        pools[name] = std::make_unique<SceneObjectPool>(obj);
        obj->transform()->SetParent(created->transform(), true);
        parents[name] = created;
    }
    obj->SetActive(false);
}

void PoolManager::OnEnable() {
    auto* global = GlobalManager::Instance();
    if (!global) return;
    poolManager = global->transform()->Find("PoolManager");
}

void PoolManager::OnDisable() {
    for (auto& [name, pool] : pools) pool->Dispose();
    pools.clear();
    parents.clear();
    poolManager.Reset();
}

std::size_t PoolManager::SpareCount(const std::string& path) const {
    auto it = pools.find(path);
    // The count may include spares destroyed while parked, which Pop will not hand out.
    return it == pools.end() ? 0 : it->second->count();
}

}  // namespace Corvane::Core
