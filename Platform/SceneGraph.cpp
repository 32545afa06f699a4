/*
 * Holds the scenes and the builder table in one shared state and takes a scene from loading to
 * destruction. A load finds the builder, creates the scene, marks it as the one being built so
 * that new root objects land in it, and runs the builder inside a DeferredCreate batch. The loaded
 * callbacks run once that batch has closed. Asynchronous loads wait in a queue until
 * RunPendingLoads sends them down the same path. Unloading, single-mode loads and Reset all go
 * through DestroyScene, which calls the unloaded callbacks while the objects still exist.
 */
#include <corvane/platform/SceneGraph.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <corvane/platform/Application.h>
#include <corvane/platform/Guard.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>

namespace Engine {
namespace {

constexpr const char* DEFAULT_SCENE_NAME = "Untitled";
constexpr const char* SURVIVOR_SCENE_NAME = "SurviveSceneChanges";

struct PendingLoad {
    std::string name;
    SceneLoadMode mode;
    AsyncOperation<Scene*> operation;
};

struct GraphState {
    std::vector<std::unique_ptr<Scene>> scenes;  // ordinary loaded scenes, in load order
    std::unique_ptr<Scene> survivors;            // created on first use
    Scene* active = nullptr;
    // Set only while a builder runs; CreationScene prefers it to the active scene.
    Scene* building = nullptr;
    std::vector<std::pair<std::string, SceneGraph::SceneBuilder>> builders;
    // Counts nested DeferredCreate batches; waiting behaviours run when it drops back to 0.
    int deferDepth = 0;
    // Handles, because a behaviour may be destroyed while it waits.
    std::vector<Handle<Behaviour>> deferred;
    std::vector<PendingLoad> pendingLoads;
    CallbackList<Scene*, SceneLoadMode> loaded;
    CallbackList<Scene*> unloaded;
};

GraphState& State() { return detail::ProcessState<GraphState>(detail::ProcessSlot::Scenes); }

}  // namespace

std::unique_ptr<Scene> SceneGraph::NewScene(std::string name, int index) {
    return std::make_unique<Scene>(Scene::PrivateTag{}, std::move(name), index);
}

void SceneGraph::RegisterScene(std::string name, SceneBuilder builder) {
    auto& builders = State().builders;
    for (auto& entry : builders)
        if (entry.first == name) {
            // Replacing in place keeps the entry's position, and with it the build index.
            entry.second = std::move(builder);
            return;
        }
    builders.emplace_back(std::move(name), std::move(builder));
}

bool SceneGraph::HasScene(std::string_view name) {
    const auto& builders = State().builders;
    return std::any_of(builders.begin(), builders.end(), [&](const auto& e) { return e.first == name; });
}

void SceneGraph::UnregisterScene(std::string_view name) {
    // Later entries move down by one, so their next load gets a smaller build index; scenes
    // already loaded keep the index they were created with.
    std::erase_if(State().builders, [&](const auto& e) { return e.first == name; });
}

Scene* SceneGraph::CreateScene(std::string name) {
    auto& state = State();
    auto scene = NewScene(std::move(name), -1);
    Scene* raw = scene.get();
    state.scenes.push_back(std::move(scene));
    // A new scene becomes active only when there is no active scene; otherwise the current one
    // stays.
    if (!state.active) state.active = raw;
    return raw;
}

Scene* SceneGraph::LoadScene(std::string_view name, SceneLoadMode mode) {
    auto& state = State();
    auto it =
        std::find_if(state.builders.begin(), state.builders.end(), [&](const auto& e) { return e.first == name; });
    if (it == state.builders.end()) {
        Log::Error("Scene '" + std::string(name) + "' cannot be loaded: no such scene is registered");
        return nullptr;
    }
    // The index is the position in the table, so the third registered scene gets 2. It is taken
    // now because the iterator may not outlive the callbacks and the builder below.
    const int index = static_cast<int>(it - state.builders.begin());
    auto builder = it->second;  // a builder may register scenes and move the table
    if (mode == SceneLoadMode::Single) {
        // Destroying a scene runs callbacks that may destroy others or change the list, so the
        // loop walks handles taken beforehand. The survivor scene is not in this list and so
        // stays.
        std::vector<Handle<Scene>> old;
        for (auto& s : state.scenes) old.emplace_back(s.get());
        for (auto& s : old) DestroyScene(s.get());
    }
    auto owned = NewScene(std::string(name), index);
    Scene* scene = owned.get();
    state.scenes.push_back(std::move(owned));
    // Done before the builder runs, so the builder already sees a single-mode scene as active.
    if (mode == SceneLoadMode::Single || !state.active) state.active = scene;
    {
        DeferredCreate batch;
        // The previous value is restored afterwards, so a builder that loads another scene goes on
        // creating roots in its own. The batch closes after that, at the end of the block, so
        // roots made by the behaviours it refreshes no longer go to this scene through the
        // building pointer.
        Scene* outer = std::exchange(state.building, scene);
        RunGuarded([&] { builder(*scene); });
        state.building = outer;
    }
    // The builder or a refreshed behaviour may have destroyed the scene; the callbacks may do so
    // too, hence the second check at the return. Both read the raw pointer, so a destroyed scene
    // must stay in memory until then.
    if (!scene->IsDestroyed()) {
        auto loaded = sceneLoaded().Snapshot();
        if (loaded)
            for (auto& callback : *loaded) RunGuarded([&] { callback(scene, mode); });
    }
    return scene->IsDestroyed() ? nullptr : scene;
}

AsyncOperation<Scene*> SceneGraph::LoadSceneAsync(std::string name, SceneLoadMode mode) {
    AsyncOperation<Scene*> operation;
    State().pendingLoads.push_back(PendingLoad{std::move(name), mode, operation});
    return operation;
}

void SceneGraph::RunPendingLoads() {
    // The queue is emptied first, so a load requested by a builder or callback during this pass
    // waits for the next one.
    auto loads = std::move(State().pendingLoads);
    State().pendingLoads.clear();
    for (auto& load : loads) load.operation.Complete(LoadScene(load.name, load.mode));
}

bool SceneGraph::UnloadScene(Scene* scene) {
    auto& state = State();
    // A failed lookup by name arrives here as null and is refused like a destroyed scene.
    if (!scene || scene->IsDestroyed() || scene == state.survivors.get()) return false;
    // Only ordinary scenes count. With A and B loaded, A can be unloaded, but B is then refused
    // even if the survivor scene exists.
    if (state.scenes.size() <= 1) {
        Log::Warning("Unloading the last loaded scene is not supported");
        return false;
    }
    DestroyScene(scene);
    return true;
}

bool SceneGraph::UnloadScene(std::string_view name) { return UnloadScene(GetSceneByName(name)); }

void SceneGraph::DestroyScene(Scene* scene) {
    auto& state = State();
    if (!scene || scene->IsDestroyed()) return;
    auto unloaded = sceneUnloaded().Snapshot();
    if (unloaded)
        for (auto& callback : *unloaded) RunGuarded([&] { callback(scene); });
    // Destroying one root may destroy another, so handles are collected first.
    std::vector<Handle<SceneObject>> roots;
    for (auto* go : scene->GetRootSceneObjects()) roots.emplace_back(go);
    for (auto& root : roots) Object::Destroy(root.get());
    // From here on, a further DestroyScene call for this scene returns at once.
    scene->MarkDestroyed();
    std::unique_ptr<Scene> owned;
    if (scene == state.survivors.get()) {
        owned = std::move(state.survivors);
    } else {
        auto it =
            std::find_if(state.scenes.begin(), state.scenes.end(), [scene](const auto& p) { return p.get() == scene; });
        if (it != state.scenes.end()) {
            owned = std::move(*it);
            state.scenes.erase(it);
        }
    }
    // The oldest remaining scene takes over: with A, B and C loaded and A active, destroying A
    // makes B active. With none left, GetActiveScene creates the default scene when next asked.
    if (state.active == scene) state.active = state.scenes.empty() ? nullptr : state.scenes.front().get();
    // A builder may destroy the very scene it is filling; later roots then go to the active scene.
    if (state.building == scene) state.building = nullptr;
    // Objects created by the moments of the dying scene's objects went nowhere safe; they die too.
    for (auto* go : scene->GetRootSceneObjects()) Object::Destroy(go);
    Object::Bury(std::move(owned));
}

Scene* SceneGraph::GetActiveScene() {
    auto& state = State();
    // CreateScene also makes the new scene active, because none is at this point.
    if (!state.active) CreateScene(DEFAULT_SCENE_NAME);
    return state.active;
}

Scene* SceneGraph::CreationScene() {
    auto& state = State();
    return state.building ? state.building : GetActiveScene();
}

bool SceneGraph::SetActiveScene(Scene* scene) {
    auto& state = State();
    if (!scene || scene->IsDestroyed() || scene == state.survivors.get()) return false;
    state.active = scene;
    return true;
}

Scene* SceneGraph::GetSceneByName(std::string_view name) {
    // With duplicate names the earliest loaded scene wins. The survivor scene is checked last, and
    // looking for it does not create it.
    for (auto& s : State().scenes)
        if (s->name() == name) return s.get();
    if (State().survivors && name == SURVIVOR_SCENE_NAME) return State().survivors.get();
    return nullptr;
}

int SceneGraph::sceneCount() { return static_cast<int>(State().scenes.size()); }

Scene* SceneGraph::GetSceneAt(int index) {
    auto& scenes = State().scenes;
    if (index < 0 || index >= static_cast<int>(scenes.size())) return nullptr;
    return scenes[static_cast<std::size_t>(index)].get();
}

Scene* SceneGraph::survivorScene() {
    auto& state = State();
    // Kept apart from the ordinary scenes, so sceneCount, GetSceneAt and single-mode loads pass it
    // by.
    if (!state.survivors) state.survivors = NewScene(SURVIVOR_SCENE_NAME, -1);
    return state.survivors.get();
}

void SceneGraph::SurviveSceneChanges(SceneObject* object) {
    if (!object || object->IsDestroyed()) return;
    // The whole tree moves from its root, because parent and children belong to the same scene.
    auto* root = object->transform()->root()->sceneObject();
    root->SetSceneRecursive(survivorScene());
}

std::vector<Scene*> SceneGraph::LoadedScenes() {
    std::vector<Scene*> loaded;
    for (auto& s : State().scenes) loaded.push_back(s.get());
    if (State().survivors) loaded.push_back(State().survivors.get());
    return loaded;
}

SceneGraph::DeferredCreate::DeferredCreate() { ++State().deferDepth; }

SceneGraph::DeferredCreate::~DeferredCreate() {
    auto& state = State();
    // Only the outermost batch goes on: closing an inner one takes the depth from 2 to 1 and
    // returns.
    if (--state.deferDepth > 0) return;
    // Moved out before anything runs, since a refreshed behaviour may open a new batch and fill
    // the list again.
    auto waiting = std::move(state.deferred);
    state.deferred.clear();
    // Orders 5, 0 and -1 run as -1, 0, 5, and equal orders keep the order in which they were
    // deferred. Dead handles count as 0 to keep the comparison consistent and are skipped below.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Handle<Behaviour>& a, const Handle<Behaviour>& b) {
        const int oa = a ? a->executionOrder() : 0;
        const int ob = b ? b->executionOrder() : 0;
        return oa < ob;
    });
    for (auto& behaviour : waiting)
        if (auto* live = behaviour.get()) live->Refresh();
}

bool SceneGraph::Deferring() { return State().deferDepth > 0; }

void SceneGraph::Defer(Behaviour* behaviour) {
    auto& deferred = State().deferred;
    // A behaviour waits at most once, however often it is deferred, so it is refreshed once per
    // batch.
    for (auto& h : deferred)
        if (h.get() == behaviour) return;
    deferred.emplace_back(behaviour);
}

CallbackList<Scene*, SceneLoadMode>& SceneGraph::sceneLoaded() { return State().loaded; }

CallbackList<Scene*>& SceneGraph::sceneUnloaded() { return State().unloaded; }

void SceneGraph::Reset() {
    auto& state = State();
    std::vector<Handle<Scene>> all;
    for (auto& s : state.scenes) all.emplace_back(s.get());
    for (auto& s : all) DestroyScene(s.get());
    // Goes after the ordinary scenes, so surviving objects are still there while those are torn
    // down.
    if (state.survivors) DestroyScene(state.survivors.get());
    state.active = nullptr;
    state.building = nullptr;
    state.deferred.clear();
    state.deferDepth = 0;
    state.pendingLoads.clear();
    // Comes last so that it also covers the scenes and objects buried above.
    Object::FlushDestroyed();
}

}  // namespace Engine
