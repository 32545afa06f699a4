#pragma once
// AssetManager: loads every game asset from asset bundles by path ("Prefabs/NetworkManager":
// bundle prefabs, asset NetworkManager). A bundle is loaded on first use, after every bundle it
// depends on (from the platform's manifest bundle, which is loaded first and once), and stays
// loaded until Unload or the disable step. A downloaded copy in the persistent folder wins over
// the one shipped in the streaming folder. Concurrent requests for one bundle share one load.
// Templates are instantiated per load (a new copy each time); texts, tables and other objects
// are shared. Failures are logged as warnings and yield null. Reached as GlobalManager::Asset();
// owned by the boot setup. Main thread only; the loads resume on it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include <corvane/framework/BaseKit/Asset.h>
#include <corvane/platform/AsyncOperation.h>
#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/AssetBundleManifest.h>
#include <corvane/platform/Bundle/SceneTemplate.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>

namespace Corvane::Core {

class AssetManager : public Engine::DataObject {
public:
    /// The asset at `path` as a T, or null on failure (logged). T a component type: a new copy of
    /// the template, and its T. T a scene object: a new copy of the template. Otherwise the shared
    /// object (a text asset, a table...) when it is a T.
    template <class T>
    Engine::Task<T*> Load(std::string path);
    /// The same, calling `callback` with the result when there is one.
    template <class T>
    void LoadAsync(std::string path, std::function<void(T*)> callback);

    /// Loads the scene's bundle (and its dependencies) and starts loading the scene in single
    /// mode; returns the engine's scene-load operation, or nothing when the bundle cannot be
    /// loaded. Errors (a missing manifest, a path without "/") pass to the caller.
    Engine::Task<std::optional<Engine::AsyncOperation<Engine::Scene*>>> LoadSceneAsync(std::string path);

    /// Unloads one loaded bundle (objects taken from it stay); nothing when it is not loaded.
    void Unload(const std::string& bundle);

    void OnEnable() {}
    /// Unloads every bundle (destroying the objects taken from them) and forgets everything.
    void OnDisable();

    /// For inspection: whether a bundle is loaded here, and the manifest once read.
    [[nodiscard]] bool IsLoaded(const std::string& bundle) const;
    [[nodiscard]] Engine::AssetBundleManifest* manifestObject() const { return manifest.get(); }

private:
    /// Steps 1-3 of a load and the read: the shared object named by `path`, or null when the
    /// bundle could not be loaded or has no such asset. Throws on a bad path or a missing manifest.
    Engine::Task<Engine::Object*> LoadObject(std::string path);
    /// The parsed form of `path`, split once.
    const Asset& Parse(const std::string& path);
    Engine::Task<Engine::AssetBundle*> EnsureBundle(const Asset& asset);
    Engine::Task<void> LoadDependency(std::string bundle);
    Engine::Task<Engine::AssetBundle*> LoadAssetTask(std::string bundle);
    Engine::Task<Engine::AssetBundle*> LoadAssetBundle(std::string bundle);
    template <class T>
    Engine::Task<void> RunLoadAsync(std::string path, std::function<void(T*)> callback);
    static void Warn(std::exception_ptr error);

    std::map<std::string, Asset, std::less<>> assets;
    std::map<std::string, Engine::AsyncOperation<Engine::AssetBundle*>, std::less<>> awaits;
    std::map<std::string, Engine::Handle<Engine::AssetBundle>, std::less<>> bundles;
    Engine::Handle<Engine::AssetBundle> mainAsset;
    Engine::Handle<Engine::AssetBundleManifest> manifest;
};

template <class T>
Engine::Task<T*> AssetManager::Load(std::string path) {
    try {
        Engine::Object* object = co_await LoadObject(path);
        auto* tree = dynamic_cast<Engine::SceneTemplate*>(object);
        if constexpr (std::is_base_of_v<Engine::Component, T>) {
            if (!tree) throw std::runtime_error("no scene-object template at " + path + " to instantiate");
            co_return tree->Instantiate()->template GetComponent<T>();
        } else {
            // Only a scene object (or what it derives from) is asked for as a copy; read as any other
            // type a template gives no object, and no copy comes to life.
            if constexpr (std::is_base_of_v<T, Engine::SceneObject>)
                if (tree) co_return tree->Instantiate();
            co_return dynamic_cast<T*>(object);
        }
    } catch (...) {
        Warn(std::current_exception());
    }
    co_return nullptr;
}

template <class T>
Engine::Task<void> AssetManager::RunLoadAsync(std::string path, std::function<void(T*)> callback) {
    T* result = co_await Load<T>(std::move(path));
    if (result && callback) callback(result);
}

template <class T>
void AssetManager::LoadAsync(std::string path, std::function<void(T*)> callback) {
    (void)RunLoadAsync<T>(std::move(path), std::move(callback));  // runs on by itself
}

}  // namespace Corvane::Core
