#pragma once
// AssetBundle: a loaded asset bundle, the engine's handle on one bundle file. Opening reads only
// the index (on a worker thread for the asynchronous forms); assets are read, checked and turned
// into objects when asked for, the reading and decoding off the main thread for LoadAssetAsync.
// Objects taken from a bundle are shared per name (a text asset loaded twice is one object);
// templates are instantiated by the caller. A bundle's scenes can be loaded by name
// (LoadSceneAsync, or SceneGraph) while it is loaded. One bundle per name is loaded at a time.
// Owned by the data-object store until Unload; hold Handle<AssetBundle>. Main thread only, except
// where a function says otherwise.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/AsyncOperation.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneGraph.h>

namespace Engine {

class AssetBundle final : public DataObject {
    struct PrivateTag {};

public:
    AssetBundle(PrivateTag, std::shared_ptr<const BundleReader> reader);
    ~AssetBundle() override;

    /// Opens a bundle file; the index is read on a worker thread. Completes (on the main thread)
    /// with the bundle, or with null after logging why it could not be opened.
    static AsyncOperation<AssetBundle*> LoadFromFileAsync(std::string path);
    /// The same, at once.
    static AssetBundle* LoadFromFile(const std::string& path);
    /// A bundle from bytes in memory (a download); null after logging why it cannot be used.
    static AssetBundle* LoadFromMemory(std::vector<std::uint8_t> bytes);
    /// The web request for asset bundles: fetches a bundle from a path or a "file://" URL (the
    /// shipped streaming folder is such a path here). Completes with the bundle or null.
    static AsyncOperation<AssetBundle*> RequestAsync(std::string uri);

    /// Every loaded bundle, in the order they were loaded.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    /// Unloads every bundle; with `unloadAllObjects` the objects taken from them are destroyed.
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    /// Loads a scene held by a loaded bundle: reads and checks it off the main thread, then
    /// builds it (single mode replaces the open scenes). Takes a few frames; progress rises to 1.
    /// A scene no loaded bundle holds falls back to SceneGraph::LoadSceneAsync. Fails (the
    /// error rethrown at co_await) when the scene data is damaged or names unknown types.
    static AsyncOperation<Scene*> LoadSceneAsync(std::string sceneName, SceneLoadMode mode = SceneLoadMode::Single);

    [[nodiscard]] const std::string& bundleName() const { return source->name(); }
    [[nodiscard]] bool Contains(std::string_view assetName) const { return source->Find(assetName) != nullptr; }
    [[nodiscard]] std::vector<std::string> GetAllAssetNames() const;
    [[nodiscard]] std::vector<std::string> GetAllScenePaths() const;
    [[nodiscard]] const std::shared_ptr<const BundleReader>& reader() const { return source; }

    /// The object of an asset (a TextAsset for text, bytes and audio entries, a SceneTemplate, an
    /// AssetBundleManifest, or the reflected data object of a table), or null after logging why.
    Object* LoadAsset(std::string_view assetName);
    template <class T>
    T* LoadAsset(std::string_view assetName) {
        return dynamic_cast<T*>(LoadAsset(assetName));
    }
    /// The same with reading and decoding on a worker thread. Completes with null when the asset
    /// is missing or cannot be read (logged).
    AsyncOperation<Object*> LoadAssetAsync(std::string assetName);

    /// Unloads the bundle. With `unloadAllLoadedObjects` the objects taken from it are destroyed;
    /// without, they stay usable.
    void Unload(bool unloadAllLoadedObjects);

protected:
    void OnDestroyRequested() override;

private:
    struct Decoded;
    static std::shared_ptr<Decoded> Decode(const BundleReader& reader, const BundleEntry& entry);
    Object* Materialise(const BundleEntry& entry, Decoded& decoded);
    static AssetBundle* Register(std::shared_ptr<const BundleReader> reader);
    void RegisterScenes();
    void ForgetScenes();

    std::shared_ptr<const BundleReader> source;
    std::map<std::string, Handle<Object>, std::less<>> loaded;
};

}  // namespace Engine
