#pragma once
// SceneGraph: the loaded scenes, the active scene, and scene loading. A scene is built by a
// builder registered under its name (a program, a test or the asset layer registers them);
// loading runs the builder into a new scene with OnCreate/OnEnable deferred until the whole scene
// exists, then runs them in execution order. Single mode first unloads every other scene except
// the one that survives scene changes; additive mode keeps them. The graph always has an
// active scene (an empty "Untitled" one at start). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/AsyncOperation.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Scene.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

enum class SceneLoadMode { Single, Additive };

class SceneGraph {
public:
    using SceneBuilder = std::function<void(Scene& scene)>;

    /// Registers (or replaces) the builder of a scene name; the registration order gives build indices.
    static void RegisterScene(std::string name, SceneBuilder builder);
    static bool HasScene(std::string_view name);
    static void UnregisterScene(std::string_view name);

    /// Loads a registered scene now and makes it active. Unknown names log an error and return null.
    static Scene* LoadScene(std::string_view name, SceneLoadMode mode = SceneLoadMode::Single);
    /// Loads at the next frame (before the frame steps) and completes with the scene (null when
    /// unknown). Progress is 0 until then, 1 when done.
    static AsyncOperation<Scene*> LoadSceneAsync(std::string name, SceneLoadMode mode = SceneLoadMode::Single);
    /// Unloads a loaded scene (not the surviving one, and not the last ordinary scene). False when refused.
    static bool UnloadScene(Scene* scene);
    static bool UnloadScene(std::string_view name);
    /// A new empty scene next to the loaded ones.
    static Scene* CreateScene(std::string name);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    static Scene* GetSceneByName(std::string_view name);
    /// Loaded ordinary scenes (the surviving one not counted).
    static int sceneCount();
    static Scene* GetSceneAt(int index);
    /// The scene that holds everything marked to survive scene changes.
    static Scene* survivorScene();
    static void SurviveSceneChanges(SceneObject* object);

    /// Every loaded scene, the surviving one last.
    static std::vector<Scene*> LoadedScenes();
    /// The first (active, unless asked) object carrying a T in the loaded scenes.
    template <class T>
    static T* FindFirstOfType(bool includeInactive = false) {
        for (auto* scene : LoadedScenes())
            for (auto* go : scene->GetAllSceneObjects())
                if (includeInactive || go->activeInTree())
                    if (auto* t = go->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    static std::vector<T*> FindAllOfType(bool includeInactive = false) {
        std::vector<T*> found;
        for (auto* scene : LoadedScenes())
            for (auto* go : scene->GetAllSceneObjects())
                if (includeInactive || go->activeInTree())
                    for (auto* t : go->GetComponents<T>()) found.push_back(t);
        return found;
    }

    /// While a DeferredCreate is alive, behaviours added to active objects wait; when the last
    /// one ends, their OnCreate/OnEnable run in execution order. Lets a builder wire fields first.
    class DeferredCreate {
    public:
        DeferredCreate();
        ~DeferredCreate();
        DeferredCreate(const DeferredCreate&) = delete;
        DeferredCreate& operator=(const DeferredCreate&) = delete;
    };

    /// (scene, mode) after a scene was loaded; (scene) before a scene is unloaded.
    static CallbackList<Scene*, SceneLoadMode>& sceneLoaded();
    static CallbackList<Scene*>& sceneUnloaded();

    /// Destroys every scene (with their objects, running their moments) and frees them; leaves
    /// one empty active scene. Registered builders stay.
    static void Reset();

private:
    friend class SceneObject;
    friend class Behaviour;
    friend class FrameLoop;

    friend class Scene;
    /// Where new root objects go: the scene being built, else the active scene.
    static Scene* CreationScene();
    static std::unique_ptr<Scene> NewScene(std::string name, int index);
    static void DestroyScene(Scene* scene);
    static bool Deferring();
    static void Defer(Behaviour* behaviour);
    static void RunPendingLoads();
};

}  // namespace Engine
