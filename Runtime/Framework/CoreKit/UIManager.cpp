#include <corvane/framework/CoreKit/UIManager.h>

#include <vector>

#include <corvane/platform/Demangle.h>

namespace Corvane::Core {

Interface::IPanel* UIManager::Get(std::type_index panelClass) const {
    const auto it = panels.find(panelClass);
    return it == panels.end() ? nullptr : it->second.get();
}

Engine::Transform* UIManager::Get(UILayer layer) const {
    const auto it = layers.find(layer);
    return it == layers.end() ? nullptr : it->second.get();
}

void UIManager::Add(std::type_index panelClass, Interface::IPanel* panel, bool unique) {
    auto it = panels.find(panelClass);
    // An entry whose panel was destroyed elsewhere (its object destroyed directly) is free again.
    if (it != panels.end() && !it->second) {
        panels.erase(it);
        it = panels.end();
    }
    if (it != panels.end()) {
        // Load registers with `unique`, so a second copy stops here before it is shown; Register
        // passes false and returns quietly.
        if (unique)
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        SimpleName(panelClass.name()));
        return;
    }
    panels.emplace(panelClass, Engine::Handle<Interface::IPanel>(panel));
}

void UIManager::Clear() {
    // The keys are copied first because erasing from the map inside a loop over it would
    // invalidate the loop's iterator.
    std::vector<std::type_index> classes;
    for (const auto& [panelClass, panel] : panels) classes.push_back(panelClass);
    for (const auto& panelClass : classes) {
        auto it = panels.find(panelClass);
        Interface::IPanel* panel = it->second.get();
        // A DontDestroy panel keeps its object and its entry, while an entry with a null handle is
        // simply erased below.
        if (panel && panel->state() == UIState::DontDestroy) continue;
        if (panel) Engine::Object::Destroy(panel->sceneObject());
        panels.erase(it);
    }
}

void UIManager::OnEnable() {
    auto* manager = GlobalManager::Instance();
    if (!manager) return;
    Engine::Transform* root = manager->transform()->Find(CANVAS_NAME);
    if (!root) return;
    canvas = root->sceneObject()->GetComponent<Engine::Canvas>();
    for (auto layer : {UILayer::Bottom, UILayer::Normal, UILayer::Middle, UILayer::Height, UILayer::Ignore})
        layers[layer] = root->Find(LayerName(layer));
}

void UIManager::OnDisable() {
    canvas.Reset();
    panels.clear();
    layers.clear();
}

std::string UIManager::SimpleName(const char* mangledName) {
    std::string name = Engine::Demangle(mangledName);
    // In "Game::LoginPanel" the last "::" is at 4, so the name starts at 6.
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

}  // namespace Corvane::Core
