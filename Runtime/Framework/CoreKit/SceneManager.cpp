#include <corvane/framework/CoreKit/SceneManager.h>

#include <stdexcept>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/framework/Inject/GetAwaiter.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneGraph.h>

namespace Corvane::Core {

void SceneManager::Warn(const std::string& name, std::exception_ptr error) {
    Engine::Log::Warning("异步加载 " + Red(name) + " 场景失败\n" + Engine::Log::ExceptionText(error));
}

// The task ends once the load has started; the operation it returns tracks the load itself, so a
// caller may await it or pass it on. The reference `name` must outlive the suspension, which holds
// because both callers await this while owning the string.
Engine::Task<Engine::AsyncOperation<Engine::Scene*>> SceneManager::StartLoad(const std::string& name) {
    auto* assets = GlobalManager::Asset();
    if (!assets) throw std::runtime_error("the asset manager is not available");
    auto operation = co_await assets->LoadSceneAsync(SettingManager::GetScenePath(name));
    // Nothing to wait on: the scene's bundle could not be loaded (the asset manager said why).
    if (!operation) throw std::runtime_error("the bundle of scene " + name + " could not be loaded");
    co_return *operation;
}

Engine::Task<void> SceneManager::Load(std::string name) {
    isLoading = true;
    try {
        auto operation = co_await StartLoad(name);
        co_await GetAwaiter(operation);
        if (!operation.Result()) throw std::runtime_error("the scene " + name + " is not in its bundle");
        isLoading = false;
    } catch (...) {
        // Reported, and not left loading: every state machine would refuse its changes from now on.
        isLoading = false;
        Warn(name, std::current_exception());
    }
}

Engine::Task<void> SceneManager::RunLoadAsync(std::string name,
                                              std::function<void(Engine::AsyncOperation<Engine::Scene*>)> callback) {
    isLoading = true;
    try {
        auto operation = co_await StartLoad(name);
        if (callback) callback(operation);
        isLoading = false;
    } catch (...) {
        isLoading = false;
        Warn(name, std::current_exception());
    }
}

void SceneManager::LoadAsync(std::string name, std::function<void(Engine::AsyncOperation<Engine::Scene*>)> callback) {
    (void)RunLoadAsync(std::move(name), std::move(callback));  // runs on by itself
}

std::string SceneManager::ToString() const {
    auto* active = Engine::SceneGraph::GetActiveScene();
    return active ? active->name() : std::string();
}

}  // namespace Corvane::Core
