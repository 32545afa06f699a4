/*
 * Edits the capsule through its public fields, one control to a field, and stores each result in
 * the pass that drew it. No label width is given, so the rows use the default of 0.
 */
#pragma once
// DebugCapsuleCollider: the inspector of a capsule collider: enabled, trigger, centre, axis, height and radius.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/CapsuleCollider.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugCapsuleCollider : public DebugComponent<Engine::CapsuleCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugCapsuleCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::CapsuleCollider)));
    }

protected:
    void OnSceneWindow(Engine::CapsuleCollider& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        t.center = Vector3Row("Center: ", t.center);
        // The axis is a plain integer here, not an enum, and is stored as the row returns it.
        t.direction = IntRow("Direction: ", t.direction);
        t.height = FloatRow("Height: ", t.height);
        t.radius = FloatRow("Radius: ", t.radius);
    }
};

}  // namespace Corvane
