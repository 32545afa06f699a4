/*
 * Gives static access to the managers and passes the engine's lifecycle steps on to them. The
 * manager fields are filled from outside before activation and are not owned here, hence the null
 * checks. Start, Update and quit go out through callback lists by way of Relay, while enable and
 * disable call the managers directly in a fixed order.
 */
#include <corvane/framework/CoreKit/GlobalManager.h>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/AudioManager.h>
#include <corvane/framework/CoreKit/DataManager.h>
#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/CoreKit/EventManager.h>
#include <corvane/framework/CoreKit/JsonManager.h>
#include <corvane/framework/CoreKit/PoolManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include <corvane/platform/Log.h>

namespace Corvane {

// Callers of these accessors must expect null, either because Instance() gives none or because the
// field was not wired.
Core::EntityManager* GlobalManager::Entity() { return Instance() ? Instance()->entity : nullptr; }
Core::UIManager* GlobalManager::UI() { return Instance() ? Instance()->panel : nullptr; }
Core::JsonManager* GlobalManager::Json() { return Instance() ? Instance()->json : nullptr; }
Core::PoolManager* GlobalManager::Pool() { return Instance() ? Instance()->pool : nullptr; }
Core::DataManager* GlobalManager::Data() { return Instance() ? Instance()->data : nullptr; }
Core::AssetManager* GlobalManager::Asset() { return Instance() ? Instance()->asset : nullptr; }
Core::SceneManager* GlobalManager::Scene() { return Instance() ? Instance()->scene : nullptr; }
Core::TimerManager* GlobalManager::Time() { return Instance() ? Instance()->timer : nullptr; }
Core::AudioManager* GlobalManager::Audio() { return Instance() ? Instance()->sound : nullptr; }
Core::EventManager* GlobalManager::Event() { return Instance() ? Instance()->event : nullptr; }
Core::RequestManager* GlobalManager::Request() { return Instance() ? Instance()->request : nullptr; }

bool GlobalManager::isRemote() {
    auto* settings = SettingManager::Instance();
    // Missing settings raise an error instead of counting as local loading.
    if (!settings) throw MissingSettingsError();
    return settings->remoteLoad;
}

void GlobalManager::Relay(const Engine::CallbackList<>& list) {
    try {
        // An exception ends this pass over the list, so later callbacks miss this round. It is
        // logged and not rethrown, and the next Update invokes the list again.
        list.Invoke();
    } catch (...) {
        Engine::Log::Info(Engine::Log::ExceptionText(std::current_exception()));
    }
}

void GlobalManager::OnCreate() { instance = this; }

void GlobalManager::OnEnable() {
    // DataManager, EntityManager and EventManager have empty enable steps, so leaving them out
    // here loses nothing.
    if (json) json->OnEnable();
    if (pool) pool->OnEnable();
    if (sound) sound->OnEnable();
    if (timer) timer->OnEnable();
    if (panel) panel->OnEnable();
}

void GlobalManager::Start() { Relay(OnStart); }

void GlobalManager::Update() { Relay(OnUpdate); }

void GlobalManager::OnAppQuit() {
    // Cleared before the callbacks, so OnQuit listeners already run with a null instance.
    instance = nullptr;
    Relay(OnQuit);
}

void GlobalManager::OnDisable() {
    // The row indexes point into loaded table assets, so they are emptied before the asset
    // manager's disable step. Enabling again does not refill them; that takes another load.
    if (data) data->OnDisable();
    if (pool) pool->OnDisable();
    if (asset) asset->OnDisable();
    if (sound) sound->OnDisable();
    if (scene) scene->OnDisable();
    if (timer) timer->OnDisable();
    if (panel) panel->OnDisable();
    // Components are destroyed while event listeners are still registered, so their destroy steps
    // can still remove themselves or send events.
    if (entity) entity->OnDisable();
    if (event) event->OnDisable();
    if (request) request->OnDisable();
}

void GlobalManager::OnDestroy() {
    // Cleared here and not in OnDisable, so registrations survive a disable followed by an enable.
    OnQuit.Clear();
    OnStart.Clear();
    OnUpdate.Clear();
    // Memory is released as owners let go; there is no collector to ask for a full collection.
}

}  // namespace Corvane
