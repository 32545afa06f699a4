#pragma once
// UIManager: at most one panel per panel class, placed under one of the five layer containers
// of the global manager's "UICanvas". Asking to show a class that is not present loads the
// template named after the class ("Prefabs/" + class name) through the asset manager, takes or
// adds the panel component on the new copy, parents it under its layer and shows it. Panels are
// scene objects under the canvas, owned by the scene; the manager keeps handles to them, so a
// panel destroyed behind its back simply counts as absent. Reached as GlobalManager::UI(); owned
// by the boot setup. Main thread only; loads resume on it.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <typeindex>

#include <corvane/framework/BaseKit/IPanel.h>
#include <corvane/framework/BaseKit/UILayer.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/UI/Canvas.h>

namespace Corvane::Core {

class UIManager {
public:
    /// The name of the canvas object under the global manager, and of each layer's container.
    static constexpr const char* CANVAS_NAME = "UICanvas";
    static constexpr const char* LayerName(UILayer layer) {
        switch (layer) {
            case UILayer::Bottom:
                return "Layer1";
            case UILayer::Normal:
                return "Layer2";
            case UILayer::Middle:
                return "Layer3";
            case UILayer::Height:
                return "Layer4";
            case UILayer::Ignore:
                return "Layer5";
        }
        return "";
    }

    /// Shows the panel of class TPanel, loading it first when absent.
    template <class TPanel>
    void Show() {
        Show<TPanel>(std::function<void(TPanel*)>());
    }
    /// The same, then calls `callback` with the panel (once loaded, when it had to be).
    template <class TPanel>
    void Show(std::function<void(TPanel*)> callback) {
        if (auto* panel = Get<TPanel>()) {
            panel->Show();
            if (callback) callback(panel);
            return;
        }
        (void)Load<TPanel>(std::move(callback));  // runs on by itself
    }
    template <class TPanel>
    void Show(std::function<void()> callback) {
        Show<TPanel>(std::function<void(TPanel*)>(callback ? [callback](TPanel*) { callback(); }
                                                           : std::function<void(TPanel*)>()));
    }

    /// Hides the panel of class TPanel when it is present and active.
    template <class TPanel>
    void Hide() {
        if (auto* panel = Get<TPanel>(); panel && panel->sceneObject()->activeInTree()) panel->Hide();
    }

    template <class TPanel>
    TPanel* Get() const {
        return dynamic_cast<TPanel*>(Get(std::type_index(typeid(TPanel))));
    }
    /// The present panel registered under `panelClass`, or null.
    [[nodiscard]] Interface::IPanel* Get(std::type_index panelClass) const;
    /// The container of `layer`, or null.
    [[nodiscard]] Engine::Transform* Get(UILayer layer) const;

    /// Whether the panel of class TPanel is present and its scene object active in the hierarchy.
    template <class TPanel>
    bool IsActive() const {
        auto* panel = Get<TPanel>();
        return panel && panel->sceneObject()->activeInTree();
    }

    /// Adds `panel` under TPanel unless that class is present (the existing entry is kept).
    template <class TPanel>
    void Register(TPanel* panel) {
        Add(std::type_index(typeid(TPanel)), panel, false);
    }
    /// When an entry for TPanel existed and was removed, destroys `panel`'s scene object.
    template <class TPanel>
    void UnRegister(TPanel* panel) {
        if (panels.erase(std::type_index(typeid(TPanel))) > 0 && panel) Engine::Object::Destroy(panel->sceneObject());
    }
    /// Destroys and forgets every present panel whose state is not DontDestroy.
    void Clear();

    /// Takes the canvas of the global manager's "UICanvas" and the five layer containers under it.
    void OnEnable();
    /// Forgets the canvas and both maps; panels are not destroyed.
    void OnDisable();

    [[nodiscard]] Engine::Canvas* canvasComponent() const { return canvas.get(); }
    /// The class name a panel's template is named after ("Game::LoginPanel" → "LoginPanel").
    template <class TPanel>
    static std::string ClassName() {
        if (const auto* type = Engine::Reflection::TypeOf<TPanel>()) return type->Name();
        return SimpleName(typeid(TPanel).name());
    }

private:
    /// Loads the template of TPanel, places and shows the panel, then calls `callback`.
    template <class TPanel>
    Engine::Task<void> Load(std::function<void(TPanel*)> callback);
    /// Registers `panel` under `panelClass`; with `unique`, a class already present is an error.
    void Add(std::type_index panelClass, Interface::IPanel* panel, bool unique);
    static std::string SimpleName(const char* mangledName);

    Engine::Handle<Engine::Canvas> canvas;
    std::map<std::type_index, Engine::Handle<Interface::IPanel>> panels;
    std::map<UILayer, Engine::Handle<Engine::Transform>> layers;
};

template <class TPanel>
Engine::Task<void> UIManager::Load(std::function<void(TPanel*)> callback) {
    const std::string name = ClassName<TPanel>();
    if (Get<TPanel>()) {
        Engine::Log::Warning("加载  " + Red(name) + " 失败，面板已经加载!");
        co_return;
    }
    auto* asset = GlobalManager::Asset();
    if (!asset) co_return;
    const std::string path = SettingManager::GetUIPath(name);
    Engine::SceneObject* object = co_await asset->template Load<Engine::SceneObject>(path);
    if (!object) {
        Engine::Log::Warning("加载  " + Red(name) + " 失败: no panel template at " + path);
        co_return;
    }
    TPanel* panel = object->GetComponent<TPanel>();
    if (!panel) panel = object->AddComponent<TPanel>();
    if (auto* container = Get(panel->layer())) panel->transform()->SetParent(container, false);
    // A load that overlapped another one of the same class ends here: its copy stays under the
    // layer, unregistered and not shown.
    Add(std::type_index(typeid(TPanel)), panel, true);
    panel->Show();
    if (callback) callback(panel);
}

}  // namespace Corvane::Core
