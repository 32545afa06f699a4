/*
 * Fills the marked reference fields of an entity whose type is registered. Inject walks the fields
 * and picks a source by target type: framework components come from the entity manager, scene
 * components from the entity's own object or a named descendant. Descendant lookups go through
 * SetComponent, which also wires a button or toggle when the entity's type has a method of the
 * same name. The listener then sends that name as a message to the entity's scene object, unless
 * its panel is frozen at that moment.
 */
#include <corvane/framework/Inject/Inject.h>

#include <any>
#include <cctype>
#include <memory>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/Entity/ManagerAccess.h>
#include <corvane/framework/BaseKit/IPanel.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Reflection/SendMessage.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/Toggle.h>

namespace Corvane {

namespace {

// An absent panel counts as not frozen, so entities without one still receive their events.
bool IsFrozen(const Engine::Handle<Interface::IPanel>& panel) {
    const Interface::IPanel* p = panel.get();
    return p && p->state() == UIState::Freeze;
}

// Wiring stops by itself once the entity is destroyed (the delegate is bound to it).
void SetButton(Interface::IEntity* entity, const std::string& name, Engine::Button* button) {
    auto* self = dynamic_cast<Engine::Object*>(entity);
    Engine::SceneObject* go = entity->sceneObject();
    if (!self || !go) return;
    Engine::Handle<Interface::IPanel> panel(go->GetComponent<Interface::IPanel>());
    // Held as a handle so the listener can find the object gone when the click arrives.
    Engine::Handle<Engine::SceneObject> target(go);
    button->onClick.AddListener(Engine::Delegate<>::Bind(self, [panel, target, name] {
        if (IsFrozen(panel)) return;
        if (auto* object = target.get()) Engine::SendMessage(*object, name);
    }));
}

void SetToggle(Interface::IEntity* entity, const std::string& name, Engine::Toggle* toggle) {
    auto* self = dynamic_cast<Engine::Object*>(entity);
    Engine::SceneObject* go = entity->sceneObject();
    if (!self || !go) return;
    Engine::Handle<Interface::IPanel> panel(go->GetComponent<Interface::IPanel>());
    Engine::Handle<Engine::SceneObject> target(go);
    toggle->onValueChanged.AddListener(Engine::Delegate<bool>::Bind(self, [panel, target, name](bool value) {
        if (IsFrozen(panel)) return;
        if (auto* object = target.get()) Engine::SendMessage(*object, name, std::any(value));
    }));
}

void SetComponent(Interface::IEntity* entity, Engine::ObjectRef ref, const Engine::FieldInfo& field,
                  const std::string& name) {
    Engine::Transform* child = GetChild(entity->transform(), name);
    if (!child || !child->sceneObject()) return;
    Engine::Component* component = field.Reference()->findOn(*child->sceneObject());
    if (!component) return;
    // Stored before the method check, so a field without a matching handler still gets its
    // reference.
    field.SetReference(ref, component);
    // One name picks both child and handler: child "Start" is wired only if the type has a method
    // "Start".
    if (!ref.type->GetMethod(name)) return;
    if (auto* button = dynamic_cast<Engine::Button*>(component)) {
        SetButton(entity, name, button);
    } else if (auto* toggle = dynamic_cast<Engine::Toggle*>(component)) {
        SetToggle(entity, name, toggle);
    }
}

void InjectComponent(Interface::IEntity* entity, Engine::ObjectRef ref, const Engine::FieldInfo& field) {
    auto* manager = Detail::EntityManagerOrNull();
    if (!manager) return;
    const Engine::ReferenceInfo& target = *field.Reference();
    auto* component =
        manager->FindComponent(entity, target.type, Core::EntityManager::ComponentName(target.type), [&target]() {
            std::unique_ptr<Interface::IComponent> made;
            if (!target.create) return made;
            void* raw = target.create();
            // The raw object gets an owner only once the cast succeeds; otherwise the type's own
            // destroy function must free it.
            if (auto* typed = target.Cast<Interface::IComponent>(raw)) {
                made.reset(typed);
            } else {
                target.destroy(raw);
            }
            return made;
        });
    // A null component is passed on as null, whereas SetComponent leaves the field untouched when
    // its lookup fails.
    field.SetReference(ref, dynamic_cast<Engine::Object*>(component));
}

}  // namespace

// Changes the first character only: "startButton" becomes "StartButton".
std::string Capitalize(std::string_view name) {
    std::string result(name);
    if (!result.empty()) result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

// Searches depth first and never tests `parent` itself. With children A (holding "Start") and then
// "Start", the one inside A is returned.
Engine::Transform* GetChild(const Engine::Transform* parent, std::string_view name) {
    if (!parent) return nullptr;
    for (Engine::Transform* child : parent->children()) {
        if (!child || child->IsDestroyed()) continue;
        if (child->sceneObject() && child->sceneObject()->name() == name) return child;
        if (Engine::Transform* found = GetChild(child, name)) return found;
    }
    return nullptr;
}

void Inject(Interface::IEntity* entity) {
    if (!entity) return;
    Engine::ObjectRef ref = Engine::Ref(*entity);
    if (!ref) return;  // a type that was never registered has no marked fields
    for (const Engine::FieldInfo* field : ref.type->GetFields()) {
        const auto* mark = field->GetCustomAttribute<Engine::InjectAttribute>();
        const Engine::ReferenceInfo* target = field->Reference();
        if (!mark || !target) continue;
        if (target->Is<Interface::IComponent>()) {
            InjectComponent(entity, ref, *field);
        } else if (target->isComponent) {
            // An explicit name is used as written, with no capitalising and no look at the
            // entity's own object.
            if (!mark->name.empty()) {
                SetComponent(entity, ref, *field, mark->name);
            } else if (target->isTransform) {
                // The entity has a transform of its own, so looking there first would hide the
                // child meant by the field name.
                SetComponent(entity, ref, *field, Capitalize(field->Name()));
            } else {
                Engine::SceneObject* own = entity->sceneObject();
                Engine::Component* found = own ? target->findOn(*own) : nullptr;
                if (found) {
                    // A component found here is only stored; event wiring happens in SetComponent
                    // alone.
                    field->SetReference(ref, found);
                } else {
                    SetComponent(entity, ref, *field, Capitalize(field->Name()));
                }
            }
        }
    }
}

}  // namespace Corvane
