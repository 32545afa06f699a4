#pragma once
// GlobalManager: the root of the framework, a behaviour on the boot scene's "GlobalManager"
// object. It references (does not own) one instance of each service manager, which the boot
// setup creates and keeps for the whole run, and it is the only way game code reaches them. It
// relays the engine's start, per-frame and quit moments to three static callback lists. It runs
// ahead of the default-ordered behaviours in every moment (execution order -10).
#include <string>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/framework/UtilsKit/StreamPool.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Core {
class EntityManager;
class UIManager;
class JsonManager;
class PoolManager;
class DataManager;
class AssetManager;
class SceneManager;
class TimerManager;
class AudioManager;
class EventManager;
class RequestManager;
}  // namespace Corvane::Core

namespace Corvane {

class GlobalManager final : public Engine::Behaviour, public Interface::IEntity {
public:
    static constexpr int EXECUTION_ORDER = -10;

    /// Run once when the global manager starts, each frame, and when the application quits. They
    /// live for the whole run and are emptied when the global manager is destroyed.
    static inline Engine::CallbackList<> OnStart;
    static inline Engine::CallbackList<> OnUpdate;
    static inline Engine::CallbackList<> OnQuit;

    /// The live global manager: set when it is created, null from the moment the application
    /// starts to quit (and once its object is destroyed).
    static GlobalManager* Instance() { return instance.get(); }
    static void SetInstance(GlobalManager* value) { instance = value; }

    // The service managers of Instance; null when Instance is null or destroyed.
    static Core::EntityManager* Entity();
    static Core::UIManager* UI();
    static Core::JsonManager* Json();
    static Core::PoolManager* Pool();
    static Core::DataManager* Data();
    static Core::AssetManager* Asset();
    static Core::SceneManager* Scene();
    static Core::TimerManager* Time();
    static Core::AudioManager* Audio();
    static Core::EventManager* Event();
    static Core::RequestManager* Request();

    /// The settings' remoteLoad flag.
    static bool isRemote();
    /// The shared table of typed object pools, for inspection.
    [[nodiscard]] const StreamPool::Table& stream() const { return StreamPool::Streams(); }

    // Set up with the boot scene (see FrameworkBoot); the managers outlive this component.
    Core::EntityManager* entity = nullptr;
    Core::UIManager* panel = nullptr;
    Core::JsonManager* json = nullptr;
    Core::PoolManager* pool = nullptr;
    Core::DataManager* data = nullptr;
    Core::AssetManager* asset = nullptr;
    Core::SceneManager* scene = nullptr;
    Core::TimerManager* timer = nullptr;
    Core::AudioManager* sound = nullptr;
    Core::EventManager* event = nullptr;
    Core::RequestManager* request = nullptr;

    [[nodiscard]] int executionOrder() const override { return EXECUTION_ORDER; }
    [[nodiscard]] Engine::Transform* transform() const override { return Behaviour::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Behaviour::sceneObject(); }

protected:
    void OnCreate() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnAppQuit() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    /// Runs a relay list; an exception ends this run and is logged at information level.
    static void Relay(const Engine::CallbackList<>& list);

    static inline Engine::Handle<GlobalManager> instance;
};

}  // namespace Corvane
