/*
 * Shows what a button would call and lets the event be fired by hand. The listeners are only
 * listed, with their targets and method names; they can't be edited here.
 */
#pragma once
// DebugButton: the inspector of a UI button: enabled, interactable, its stored click listeners and a click.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/Button.h>

namespace Corvane {

class DebugButton : public DebugComponent<Engine::Button> {
public:
    static void Reflect(Engine::TypeBuilder<DebugButton>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Button)));
    }

private:
    /// A component goes by its scene object's name.
    static std::string ObjectName(const Engine::Object* object) {
        if (!object) return "None";
        // The cast gives null for an object that is not a component. Such an object, like a
        // component without a scene object, is shown by its own name.
        const auto* component = dynamic_cast<const Engine::Component*>(object);
        return component && component->sceneObject() ? component->sceneObject()->name() : object->name();
    }

protected:
    void OnSceneWindow(Engine::Button& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.interactable = Toggle(t.interactable, " Interactable");
        const auto& listeners = t.onClick.persistentListeners();
        Label("Event Count: " + std::to_string(listeners.size()));
        // Raises the event directly; neither the enabled state nor Interactable is checked here
        // first.
        if (Engine::Gui::Button("OnClick")) t.onClick.Invoke();
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            // Numbering starts at 1, so the listener at index 0 is labelled "1: ".
            Label(std::to_string(i + 1) + ": " + ObjectName(listeners[i].target.get()) + " / " +
                  listeners[i].methodName + "()");
        }
    }
};

}  // namespace Corvane
