/*
 * Opens asset bundles, turns their entries into objects and offers their scenes to SceneGraph. An
 * asset load has two halves: Decode reads and parses an entry into plain data, which
 * LoadAssetAsync does on a Worker, and Materialise creates the object and caches it by name.
 * Scenes take another path: Register installs a builder for each one, and LoadSceneAsync leaves
 * parsed data in the shared state for that builder to take. Unloading removes the builders again.
 */
#include <corvane/platform/Bundle/AssetBundle.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include <corvane/platform/Bundle/AssetBundleManifest.h>
#include <corvane/platform/Bundle/ObjectData.h>
#include <corvane/platform/Bundle/SceneTemplate.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Worker.h>

namespace Engine {

// What Decode hands to Materialise. The raw bytes are filled for every kind that decodes; of the
// other members, only the one belonging to the entry's kind is set.
struct AssetBundle::Decoded {
    std::vector<std::uint8_t> bytes;
    std::optional<ObjectData> tree;
    nlohmann::json json;
    std::vector<AssetBundleManifest::Record> manifest;
};

namespace {

struct BundleState {
    // Handles, not owners: an entry can go null when its bundle is destroyed, so readers test it
    // first.
    std::vector<Handle<AssetBundle>> loaded;
    // Scene data read ahead by LoadSceneAsync, taken by the scene's builder.
    std::unordered_map<std::string, std::shared_ptr<const SceneData>> prepared;
};

BundleState& State() {
    static BundleState state;
    return state;
}

nlohmann::json ParseJson(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    // The last argument turns parser exceptions off; bad input comes back as a discarded value and
    // becomes a BundleError that names the asset or scene.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) throw BundleError(what + " is not valid JSON");
    return json;
}

// Uses nothing but its arguments, so it serves both the Worker in LoadSceneAsync and the scene
// builder.
SceneData ReadScene(const BundleReader& reader, const BundleEntry& entry) {
    return SceneData::FromJson(ParseJson(reader.Read(entry), "scene \"" + entry.name + "\""));
}

std::string StripFileScheme(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (std::string_view(uri).starts_with(scheme)) return uri.substr(scheme.size());
    return uri;
}

}  // namespace

AssetBundle::AssetBundle(PrivateTag, std::shared_ptr<const BundleReader> reader) : source(std::move(reader)) {
    // Reads the name through source, because reader has been moved from by now.
    SetName(source->name());
}

AssetBundle::~AssetBundle() = default;

// The common end of all the load functions. A name may be loaded only once at a time; a duplicate
// is logged and gives null, without an exception.
AssetBundle* AssetBundle::Register(std::shared_ptr<const BundleReader> reader) {
    for (const auto& other : State().loaded)
        if (other && other->bundleName() == reader->name()) {
            Log::Error("The asset bundle " + reader->name() +
                       " cannot be loaded because another bundle with the same name is already loaded");
            return nullptr;
        }
    auto* bundle = DataObject::Create<AssetBundle>(PrivateTag{}, std::move(reader));
    State().loaded.emplace_back(bundle);
    bundle->RegisterScenes();
    return bundle;
}

AsyncOperation<AssetBundle*> AssetBundle::LoadFromFileAsync(std::string path) {
    AsyncOperation<AssetBundle*> operation;
    auto open = Worker::Run([path] { return BundleReader::OpenFile(path); });
    // Registration waits for the completion, so the Worker only opens the file. An exception from
    // Result or Register is logged and completes the operation with null, so callers are not left
    // waiting.
    open.OnCompleted([operation, open, path]() mutable {
        try {
            operation.Complete(Register(open.Result()));
        } catch (const std::exception& e) {
            Log::Error("Unable to open asset bundle " + path + ": " + e.what());
            operation.Complete(nullptr);
        }
    });
    return operation;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
    try {
        return Register(BundleReader::OpenFile(path));
    } catch (const std::exception& e) {
        Log::Error("Unable to open asset bundle " + path + ": " + e.what());
        return nullptr;
    }
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes) {
    try {
        return Register(BundleReader::OpenMemory(std::move(bytes)));
    } catch (const std::exception& e) {
        Log::Error(std::string("Unable to open asset bundle from memory: ") + e.what());
        return nullptr;
    }
}

AsyncOperation<AssetBundle*> AssetBundle::RequestAsync(std::string uri) {
    return LoadFromFileAsync(StripFileScheme(uri));
}

// Returns a separate list of the live bundles. UnloadAllAssetBundles depends on that: unloading
// edits the shared list, which must not happen to the list being walked.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> bundles;
    for (const auto& bundle : State().loaded)
        if (bundle) bundles.push_back(bundle.get());
    return bundles;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    for (auto* bundle : GetAllLoadedAssetBundles()) bundle->Unload(unloadAllObjects);
    State().loaded.clear();
    State().prepared.clear();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& entry : source->entries())
        if (entry.kind != AssetKind::Scene) names.push_back(entry.name);
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> names;
    for (const auto& entry : source->entries())
        if (entry.kind == AssetKind::Scene) names.push_back(entry.name);
    return names;
}

// Touches no bundle members, only the reader and entry passed in, so it can run on a Worker while
// the bundle itself is unloaded. Malformed content is reported by throwing.
std::shared_ptr<AssetBundle::Decoded> AssetBundle::Decode(const BundleReader& reader, const BundleEntry& entry) {
    auto decoded = std::make_shared<Decoded>();
    decoded->bytes = reader.Read(entry);
    const std::string what = "asset \"" + entry.name + "\"";
    switch (entry.kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
        case AssetKind::AudioClip:
            break;
        case AssetKind::Template:
            decoded->tree = ObjectData::FromJson(ParseJson(decoded->bytes, what));
            break;
        case AssetKind::DataTable: {
            decoded->json = ParseJson(decoded->bytes, what);
            const auto& json = decoded->json;
            // Checking the shape here lets Materialise read "type" as a string without further
            // tests. "fields" may be missing, but if present it must be an object: {"type": "A"}
            // passes, {"type": 3} throws.
            if (!json.is_object() || !json.contains("type") || !json["type"].is_string() ||
                (json.contains("fields") && !json["fields"].is_object()))
                throw BundleError(what + ": a data object needs a \"type\" name and a \"fields\" object");
            break;
        }
        case AssetKind::Manifest:
            decoded->manifest = AssetBundleManifest::Parse(ParseJson(decoded->bytes, what));
            break;
        case AssetKind::Scene:
            throw BundleError(what + " is a scene; scenes are loaded with LoadSceneAsync");
    }
    return decoded;
}

Object* AssetBundle::Materialise(const BundleEntry& entry, Decoded& decoded) {
    // Checked again although the callers have looked: two asynchronous loads of one asset can both
    // reach decoding, and the second must get the first one's object. A handle whose object was
    // destroyed is null, so the asset is made anew.
    if (auto it = loaded.find(entry.name); it != loaded.end() && it->second) return it->second.get();
    Object* object = nullptr;
    switch (entry.kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
        case AssetKind::AudioClip:
            // All three kinds keep their raw bytes, moved out of decoded, which therefore serves
            // for one object only.
            object = DataObject::Create<TextAsset>(entry.name, std::move(decoded.bytes));
            break;
        case AssetKind::Template:
            // Decode has set tree for this kind, so it can be dereferenced without a test.
            object = DataObject::Create<SceneTemplate>(entry.name, std::move(*decoded.tree));
            break;
        case AssetKind::Manifest: {
            auto* manifest = DataObject::Create<AssetBundleManifest>();
            manifest->SetRecords(std::move(decoded.manifest));
            object = manifest;
            break;
        }
        case AssetKind::DataTable: {
            const auto typeName = decoded.json["type"].get<std::string>();
            const Type* type = Reflection::FindType(typeName);
            if (!type) throw TemplateError("asset \"" + entry.name + "\": unknown type \"" + typeName + "\"");
            auto made = type->CreateInstance<DataObject>();
            if (!made)
                throw TemplateError("asset \"" + entry.name + "\": \"" + typeName + "\" is not a data object type");
            if (auto fields = decoded.json.find("fields"); fields != decoded.json.end()) {
                // dynamic_cast to void* gives the address of the complete object, which is what
                // type describes; the DataObject base may lie at another address within it.
                const ObjectRef ref{type, dynamic_cast<void*>(made.get())};
                for (auto it = fields->begin(); it != fields->end(); ++it) {
                    const FieldInfo* field = type->GetField(it.key());
                    // An unknown or non-serializable field fails the whole asset. The throw leaves
                    // before Adopt and before the cache is written, so a partly filled object is
                    // not handed out.
                    if (!field || !field->IsSerializable())
                        throw TemplateError("asset \"" + entry.name + "\": " + typeName + " has no field \"" +
                                            it.key() + "\"");
                    try {
                        field->FromJson(ref, it.value());
                    } catch (const std::exception& e) {
                        // Rethrown with asset, type and field in front, since the inner message
                        // alone would not tell where the bad value is.
                        throw TemplateError("asset \"" + entry.name + "\": " + typeName + "." + it.key() + ": " +
                                            e.what());
                    }
                }
            }
            made->SetName(entry.name);
            object = DataObject::Adopt(std::move(made));
            break;
        }
        case AssetKind::Scene:
            return nullptr;
    }
    loaded[entry.name] = object;
    return object;
}

// An unknown name gives null without a log entry, while an asset that exists but cannot be decoded
// or made gives null and an error.
Object* AssetBundle::LoadAsset(std::string_view assetName) {
    const BundleEntry* entry = source->Find(assetName);
    if (!entry) return nullptr;
    if (auto it = loaded.find(assetName); it != loaded.end() && it->second) return it->second.get();
    try {
        auto decoded = Decode(*source, *entry);
        return Materialise(*entry, *decoded);
    } catch (const std::exception& e) {
        Log::Error("Cannot load " + std::string(assetName) + " from asset bundle " + bundleName() + ": " + e.what());
        return nullptr;
    }
}

AsyncOperation<Object*> AssetBundle::LoadAssetAsync(std::string assetName) {
    AsyncOperation<Object*> operation;
    const BundleEntry* entry = source->Find(assetName);
    // Unknown and already loaded assets complete before the function returns, without starting a
    // Worker.
    if (!entry) {
        operation.Complete(nullptr);
        return operation;
    }
    if (auto it = loaded.find(assetName); it != loaded.end() && it->second) {
        operation.Complete(it->second.get());
        return operation;
    }
    // The Worker gets a shared reader and a copy of the entry, so neither depends on the bundle
    // staying loaded.
    auto read = Worker::Run([reader = source, copy = *entry] { return Decode(*reader, copy); });
    Handle<AssetBundle> self(this);
    read.OnCompleted([operation, read, self, entryCopy = *entry]() mutable {
        try {
            auto decoded = read.Result();
            // The bundle may have been unloaded meanwhile: its objects are not made any more.
            operation.Complete(self ? self->Materialise(entryCopy, *decoded) : nullptr);
        } catch (const std::exception& e) {
            Log::Error("Cannot load " + entryCopy.name + " from asset bundle " +
                       (self ? self->bundleName() : std::string("(unloaded)")) + ": " + e.what());
            operation.Complete(nullptr);
        }
    });
    return operation;
}

void AssetBundle::RegisterScenes() {
    for (const auto& entry : source->entries()) {
        if (entry.kind != AssetKind::Scene) continue;
        // The builder shares the reader and copies the entry, so it does not refer to the bundle
        // object.
        SceneGraph::RegisterScene(entry.name, [reader = source, entry](Scene& scene) {
            std::shared_ptr<const SceneData> data;
            auto& prepared = State().prepared;
            if (auto it = prepared.find(entry.name); it != prepared.end()) {
                // Prepared data serves one load and is removed as it is taken; a later load
                // without fresh data reads the scene from the bundle on the spot.
                data = std::move(it->second);
                prepared.erase(it);
            } else {
                data = std::make_shared<SceneData>(ReadScene(*reader, entry));
            }
            data->Instantiate(scene);
        });
    }
}

void AssetBundle::ForgetScenes() {
    for (const auto& entry : source->entries())
        if (entry.kind == AssetKind::Scene) {
            SceneGraph::UnregisterScene(entry.name);
            // Also drops data read ahead but not yet used, so a later bundle with a scene of this
            // name cannot be given the old content.
            State().prepared.erase(entry.name);
        }
}

AsyncOperation<Scene*> AssetBundle::LoadSceneAsync(std::string sceneName, SceneLoadMode mode) {
    std::shared_ptr<const BundleReader> holder;
    const BundleEntry* found = nullptr;
    // Bundles are searched in the order they were loaded and the first match wins; a name found in
    // none is passed to SceneGraph as it is.
    for (auto* bundle : GetAllLoadedAssetBundles()) {
        const BundleEntry* entry = bundle->source->Find(sceneName);
        if (entry && entry->kind == AssetKind::Scene) {
            // Keeps the reader alive for the Worker even if the bundle is unloaded during the
            // read.
            holder = bundle->source;
            found = entry;
            break;
        }
    }
    if (!found) return SceneGraph::LoadSceneAsync(std::move(sceneName), mode);

    AsyncOperation<Scene*> operation;
    auto read =
        Worker::Run([holder, entry = *found] { return std::make_shared<const SceneData>(ReadScene(*holder, entry)); });
    read.OnCompleted([operation, read, sceneName, mode]() mutable {
        try {
            auto data = read.Result();
            data->Check();  // unknown types or fields: the open scenes stay as they are
            operation.SetProgress(0.9f);
            // Must be stored before SceneGraph starts the load, because the builder looks here
            // first and would otherwise read the scene a second time.
            State().prepared[sceneName] = std::move(data);
            auto load = SceneGraph::LoadSceneAsync(sceneName, mode);
            load.OnCompleted([operation, load]() mutable { operation.Complete(load.Result()); });
        } catch (...) {
            // Unlike the asset loads, a failure here reaches the caller as the original exception,
            // not as null.
            operation.Fail(std::current_exception());
        }
    });
    operation.SetProgress(0.1f);
    return operation;
}

// With false, objects already loaded live on and the bundle merely forgets them; with true they
// are destroyed first. A second call on a destroyed bundle does nothing.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (IsDestroyed()) return;
    if (unloadAllLoadedObjects)
        for (auto& [name, object] : loaded) Object::Destroy(object.get());
    loaded.clear();
    Object::Destroy(this);
}

void AssetBundle::OnDestroyRequested() {
    ForgetScenes();
    auto& list = State().loaded;
    // Takes out this bundle along with any handles that have gone null, which frees its name for
    // Register.
    std::erase_if(list, [this](const Handle<AssetBundle>& h) { return !h || h.identity() == this; });
    DataObject::OnDestroyRequested();
}

}  // namespace Engine
