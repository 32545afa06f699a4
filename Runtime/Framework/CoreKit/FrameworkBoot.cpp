/*
 * Builds the object graph of a run and takes it down again. Boot creates a fresh set of managers
 * in a static holder, lends raw pointers to the GlobalManager component and activates its scene
 * object last, so the enable steps see every pointer in place. Shutdown works in the opposite
 * direction: the quit runs first, while the managers still exist, and only then does Release free
 * them.
 */
#include <corvane/framework/CoreKit/FrameworkBoot.h>

#include <memory>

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
#include <corvane/platform/Application.h>
#include <corvane/platform/Resources.h>
#include <corvane/platform/UI/Canvas.h>

namespace Corvane {
namespace {

// The service managers of the run. Replaced by the next Boot once the global manager that
// referenced them is gone.
struct Managers {
    // Members are constructed from top to bottom and destroyed in reverse, so request goes first
    // and entity last. Keep that in mind when reordering or adding one.
    std::unique_ptr<Core::EntityManager> entity = std::make_unique<Core::EntityManager>();
    std::unique_ptr<Core::UIManager> panel = std::make_unique<Core::UIManager>();
    std::unique_ptr<Core::JsonManager> json = std::make_unique<Core::JsonManager>();
    std::unique_ptr<Core::PoolManager> pool = std::make_unique<Core::PoolManager>();
    std::unique_ptr<Core::DataManager> data = std::make_unique<Core::DataManager>();
    std::unique_ptr<Core::AssetManager> asset = std::make_unique<Core::AssetManager>();
    std::unique_ptr<Core::SceneManager> scene = std::make_unique<Core::SceneManager>();
    std::unique_ptr<Core::TimerManager> timer = std::make_unique<Core::TimerManager>();
    std::unique_ptr<Core::AudioManager> sound = std::make_unique<Core::AudioManager>();
    std::unique_ptr<Core::EventManager> event = std::make_unique<Core::EventManager>();
    std::unique_ptr<Core::RequestManager> request = std::make_unique<Core::RequestManager>();
};

std::unique_ptr<Managers>& Current() {
    // Created on the first call and returned by reference, so that Boot can replace the set and
    // Release can empty it. It is null before the first Boot and after a release.
    static std::unique_ptr<Managers> managers;
    return managers;
}

void Release() { Current().reset(); }

}  // namespace

GlobalManager* FrameworkBoot::Boot() {
    // A repeated call changes nothing: no second set of managers and no second scene object.
    if (auto* live = GlobalManager::Instance()) return live;
    // Settings registered by the program before Boot are kept; the default is added only when the
    // name is free.
    if (!Engine::BuiltinResources::Contains(SettingManager::RESOURCE_NAME))
        Engine::BuiltinResources::Add(std::string(SettingManager::RESOURCE_NAME), std::make_unique<SettingManager>());

    auto& managers = Current();
    // The new set is complete before the assignment frees a previous one, so pointers taken from
    // the earlier set dangle from here on.
    managers = std::make_unique<Managers>();

    auto* root = Engine::SceneObject::Create("GlobalManager");
    root->SetActive(false);  // wire the fields before the creation and enable steps run
    Engine::SceneObject::Create("PoolManager", root->transform());
    auto* canvas = Engine::SceneObject::Create("UICanvas", root->transform());
    canvas->AddComponent<Engine::Canvas>();
    for (const char* layer : {"Layer1", "Layer2", "Layer3", "Layer4", "Layer5"})
        Engine::SceneObject::Create(layer, canvas->transform());
    auto* manager = root->AddComponent<GlobalManager>();
    // These are borrowed pointers. A new manager needs a line here as well as a member above,
    // because GlobalManager skips null fields silently in its enable and disable steps.
    manager->entity = managers->entity.get();
    manager->panel = managers->panel.get();
    manager->json = managers->json.get();
    manager->pool = managers->pool.get();
    manager->data = managers->data.get();
    manager->asset = managers->asset.get();
    manager->scene = managers->scene.get();
    manager->timer = managers->timer.get();
    manager->sound = managers->sound.get();
    manager->event = managers->event.get();
    manager->request = managers->request.get();
    root->SurviveSceneChanges();
    // Has to follow the wiring: activation triggers OnEnable, which would pass over managers that
    // are still null.
    root->SetActive(true);
    return manager;
}

void FrameworkBoot::Shutdown() {
    // With the quit already finished, nothing is left to wait for, so the managers are freed at
    // once.
    if (Engine::Application::hasQuit()) {
        Release();
        return;
    }
    // The quit still has to run (at the end of this frame, or it is running and this comes from an
    // OnQuit callback): the global manager's disable step and the quit callbacks use the managers.
    const Engine::Delegate<> release(&Release);
    // The check keeps a second Shutdown before the quit ends from registering Release twice.
    // Registration comes before Quit so that the callback is in place whenever the quit finishes.
    if (!Engine::Application::quitFinished().Contains(release)) Engine::Application::quitFinished().Add(release);
    Engine::Application::Quit();
}

}  // namespace Corvane
