#include <corvane/framework/CoreKit/EntityManager.h>

#include <stdexcept>

#include <corvane/framework/Entity/ComponentBase.h>
#include <corvane/framework/Entity/CreatingEntity.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane::Core {

EntityManager::~EntityManager() {
    // Frees without running destroy steps: the process (or a test reset) is tearing down.
    entities.clear();
    // Taken out first: a destructor may retire further components.
    while (!retired->empty()) {
        Retired batch = std::move(*retired);
        retired->clear();
    }
}

Interface::IEntity* EntityManager::instance() const { return CreatingEntity::Current(); }

std::string EntityManager::ComponentName(std::type_index info) {
    if (const Engine::Type* type = Engine::Reflection::FindType(info)) return type->Name();
    const std::string name = Engine::Demangle(info.name());
    // Simple name: after the last "::" outside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

Interface::IComponent* EntityManager::FindComponent(Interface::IEntity* entity, const Engine::Type& type) {
    if (!type.IsAssignableTo<Interface::IComponent>())
        throw std::invalid_argument(type.FullName() + " is not a component type");
    if (type.IsAbstract()) throw std::invalid_argument(type.FullName() + " cannot be created");
    return FindComponent(entity, type.Index(), type.Name(),
                         [&type] { return type.CreateInstance<Interface::IComponent>(); });
}

Interface::IComponent* EntityManager::GetComponent(Interface::IEntity* entity, std::type_index type) const {
    auto it = entities.find(entity);
    if (it == entities.end()) return nullptr;
    for (const auto& entry : it->second)
        if (entry.type == type) return entry.component.get();
    return nullptr;
}

Interface::IComponent* EntityManager::FindComponent(Interface::IEntity* entity, std::type_index type,
                                                    const std::string& name, const Factory& make) {
    if (!entity) throw std::invalid_argument("FindComponent needs an entity");
    entities.try_emplace(entity);
    if (auto* existing = GetComponent(entity, type)) return existing;

    std::unique_ptr<Interface::IComponent> component;
    {
        // The component's own creation and enable steps run here and may read their owner.
        CreatingEntity::Scope scope(entity);
        component = make();
        if (!component) throw std::invalid_argument(name + " cannot be created");
        if (auto* base = dynamic_cast<ComponentBase*>(component.get())) {
            base->OnCreate();
            base->OnEnable();
        }
        if (auto* object = dynamic_cast<Engine::Object*>(component.get())) object->SetName(name);
        component->OnAwake(entity);
    }
    // The creation may have asked for the same component again (or destroyed the entity's
    // table); the first stored wins.
    auto& components = entities[entity];
    for (const auto& entry : components)
        if (entry.type == type) {
            Components dropped;
            dropped.push_back(Entry{type, std::move(component)});
            DestroyComponents(std::move(dropped));
            return entry.component.get();
        }
    components.push_back(Entry{type, std::move(component)});
    return components.back().component.get();
}

void EntityManager::Destroy(Interface::IEntity* entity) {
    auto it = entities.find(entity);
    if (it == entities.end()) return;
    // Taken out first: destroy steps may create or destroy components of any entity.
    Components components = std::move(it->second);
    entities.erase(it);
    DestroyComponents(std::move(components));
}

void EntityManager::DestroyComponents(Components components) {
    for (auto& entry : components) {
        if (auto* object = dynamic_cast<Engine::Object*>(entry.component.get())) Engine::Object::Destroy(object);
        if (entry.component) retired->push_back(std::move(entry.component));
    }
    Engine::MainThread::Post([bin = std::weak_ptr<Retired>(retired)] {
        if (auto held = bin.lock()) {
            Retired batch = std::move(*held);
            held->clear();
        }
    });
}

void EntityManager::OnDisable() {
    // Destroy steps may register new entities; keep going until none is left.
    while (!entities.empty()) {
        std::vector<Interface::IEntity*> known;
        for (const auto& [entity, components] : entities) known.push_back(entity);
        for (auto* entity : known) Destroy(entity);
    }
}

}  // namespace Corvane::Core
