/*
 * Combines editable settings with a live readout. The shape rows write back to the controller's
 * fields, while the grounded state and the velocity are only shown, read afresh on each pass.
 */
#pragma once
// DebugCharacterController: the inspector of a character controller: enabled, trigger, shape, grounded and velocity.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/CharacterController.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugCharacterController : public DebugComponent<Engine::CharacterController> {
public:
    static void Reflect(Engine::TypeBuilder<DebugCharacterController>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::CharacterController)));
    }

protected:
    void OnSceneWindow(Engine::CharacterController& t) override {
        // Here enabled is a public field, so it is assigned directly rather than through a setter.
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        t.center = Vector3Row("Center: ", t.center);
        t.height = FloatRow("Height: ", t.height);
        t.radius = FloatRow("Radius: ", t.radius);
        Label(std::string("Is Grounded: ") + (t.isGrounded() ? "True" : "False"));
        const Engine::Vector3& v = t.velocity();
        // Formats x, y and z separately through Fixed2 and joins them into one label, so the
        // velocity can't be edited.
        Label("Velocity: (" + DebugSetting::Fixed2(v.x) + ", " + DebugSetting::Fixed2(v.y) + ", " +
              DebugSetting::Fixed2(v.z) + ")");
    }
};

}  // namespace Corvane
