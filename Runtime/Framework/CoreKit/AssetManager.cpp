/*
 * Turns an asset path into a loaded object or a scene load through a chain of coroutines.
 * LoadObject and LoadSceneAsync split the path, EnsureBundle brings in the dependencies and then
 * the bundle itself, LoadAssetTask joins overlapping requests, and LoadAssetBundle opens the file.
 * The tables can change while a coroutine waits, so what is needed after a co_await is copied
 * first and `bundles` is searched afresh.
 */
#include <corvane/framework/CoreKit/AssetManager.h>

#include <stdexcept>

#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/platform/Bundle/BundleFormat.h>
#include <corvane/platform/IO/File.h>

namespace Corvane::Core {

void AssetManager::Warn(std::exception_ptr error) { Engine::Log::Warning(Engine::Log::ExceptionText(error)); }

const Asset& AssetManager::Parse(const std::string& path) {
    auto it = assets.find(path);
    // The Asset is built before the insertion, so a path that makes its constructor throw leaves
    // no entry behind.
    if (it == assets.end()) it = assets.emplace(path, Asset(path)).first;
    return it->second;
}

Engine::Task<Engine::AssetBundle*> AssetManager::EnsureBundle(const Asset& parsed) {
    const std::string bundle = parsed.bundle;  // `parsed` may move while this waits
    co_await LoadDependency(bundle);
    // Searched only after the dependencies are in, because another request may have loaded this
    // bundle during that wait. An entry whose handle is dead counts as not loaded and leads to a
    // new load.
    if (auto it = bundles.find(bundle); it != bundles.end() && it->second) co_return it->second.get();
    co_return co_await LoadAssetTask(bundle);
}

Engine::Task<Engine::Object*> AssetManager::LoadObject(std::string path) {
    // A copy, not a reference: Unload or OnDisable may erase the cached entry while the bundle
    // loads, and `parsed.asset` is still needed afterwards.
    const Asset parsed = Parse(path);
    Engine::AssetBundle* bundle = co_await EnsureBundle(parsed);
    if (!bundle) co_return nullptr;
    Engine::Handle<Engine::AssetBundle> held(bundle);
    Engine::Object* object = co_await bundle->LoadAssetAsync(parsed.asset);
    co_return object;
}

Engine::Task<std::optional<Engine::AsyncOperation<Engine::Scene*>>> AssetManager::LoadSceneAsync(std::string path) {
    const Asset parsed = Parse(path);
    Engine::AssetBundle* bundle = co_await EnsureBundle(parsed);
    if (!bundle) co_return std::nullopt;
    co_return Engine::AssetBundle::LoadSceneAsync(parsed.asset, Engine::SceneLoadMode::Single);
}

Engine::Task<void> AssetManager::LoadDependency(std::string bundle) {
    if (!mainAsset) {
        auto* settings = SettingManager::Instance();
        if (!settings) throw MissingSettingsError();
        const std::string platform(AssetPlatformName(settings->platform));
        Engine::AssetBundle* main = co_await LoadAssetTask(platform);
        if (!main) throw std::runtime_error("the manifest bundle " + platform + " cannot be loaded");
        Engine::Handle<Engine::AssetBundle> held(main);
        Engine::Object* read = co_await main->LoadAssetAsync(std::string(Engine::BundleFormat::MANIFEST_NAME));
        auto* found = dynamic_cast<Engine::AssetBundleManifest*>(read);
        if (!found) throw std::runtime_error("the bundle " + platform + " holds no manifest");
        // Set only once the manifest has been read, so a failed attempt leaves `mainAsset` empty
        // and the next load tries again from the start.
        mainAsset = held;
        manifest = found;
    }
    for (const auto& dependency : manifest->GetAllDependencies(bundle)) {
        // LoadAssetTask does not look up dependencies itself, so this flat loop is what brings
        // them in, one after another. One that yields null has been logged by LoadAssetBundle, and
        // the loop goes on to the next.
        if (auto it = bundles.find(dependency); it != bundles.end() && it->second) continue;
        co_await LoadAssetTask(dependency);
    }
}

Engine::Task<Engine::AssetBundle*> AssetManager::LoadAssetTask(std::string bundle) {
    if (auto it = awaits.find(bundle); it != awaits.end()) {
        // The copy shares the pending operation and outlives the map entry, which the first caller
        // erases before it completes the operation.
        auto shared = it->second;
        co_return co_await shared;
    }
    Engine::AsyncOperation<Engine::AssetBundle*> operation;
    // Registered before the first wait, so a request for the same bundle arriving during the load
    // finds it and waits instead of opening the file a second time.
    awaits.emplace(bundle, operation);
    Engine::AssetBundle* result = nullptr;
    try {
        result = co_await LoadAssetBundle(bundle);
    } catch (...) {
        awaits.erase(bundle);
        operation.Fail(std::current_exception());
        throw;
    }
    // Erased before waiters are completed, so a later request does not join a finished operation.
    // A null result reaches the current waiters but is not remembered: the next request tries the
    // file again.
    awaits.erase(bundle);
    operation.Complete(result);
    co_return result;
}

Engine::Task<Engine::AssetBundle*> AssetManager::LoadAssetBundle(std::string bundle) {
    // Bundle names come from paths and from the manifest: only a plain file name is looked up,
    // so no name reaches outside the two folders.
    if (Engine::BundleFormat::IsValidName(bundle) && SettingManager::IsContainedFileName(bundle)) {
        const std::string downloaded = SettingManager::GetPersistentPath(bundle);
        Engine::AssetBundle* opened = nullptr;
        if (Engine::File::Exists(downloaded))
            opened = co_await Engine::AssetBundle::LoadFromFileAsync(downloaded);
        else
            opened = co_await Engine::AssetBundle::RequestAsync(SettingManager::GetStreamingPath(bundle));
        // A file holding another bundle than its name says would shadow that bundle: refused.
        if (opened && opened->bundleName() != bundle) {
            Engine::Log::Error("The file of bundle " + bundle + " holds the bundle " + opened->bundleName());
            opened->Unload(true);
            opened = nullptr;
        }
        if (opened) {
            bundles[bundle] = opened;
            co_return opened;
        }
    }
    Engine::Log::Warning("加载 " + bundle + " 资源包失败");
    co_return nullptr;
}

void AssetManager::Unload(const std::string& bundle) {
    auto it = bundles.find(bundle);
    if (it == bundles.end()) return;
    // The handle may already be dead; the parsed paths and the table entry are dropped either way.
    if (auto* live = it->second.get()) live->Unload(false);
    std::erase_if(assets, [&](const auto& entry) { return entry.second.bundle == bundle; });
    bundles.erase(it);
}

bool AssetManager::IsLoaded(const std::string& bundle) const {
    auto it = bundles.find(bundle);
    return it != bundles.end() && it->second;
}

void AssetManager::OnDisable() {
    Engine::AssetBundle::UnloadAllAssetBundles(true);
    awaits.clear();
    assets.clear();
    bundles.clear();
    manifest.Reset();
    // An empty `mainAsset` makes the next LoadDependency read the manifest anew.
    mainAsset.Reset();
}

}  // namespace Corvane::Core
