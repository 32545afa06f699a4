/*
 * Edits the sphere in place: every control is drawn from a public field of the collider and its
 * result is assigned back to that field at once.
 */
#pragma once
// DebugSphereCollider: the inspector of a sphere collider: enabled, trigger, centre and radius.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/SphereCollider.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugSphereCollider : public DebugComponent<Engine::SphereCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugSphereCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::SphereCollider)));
    }

protected:
    void OnSceneWindow(Engine::SphereCollider& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        // No label width is passed, so this row and the radius row use the default of 0.
        t.center = Vector3Row("Center: ", t.center);
        t.radius = FloatRow("Radius: ", t.radius);
    }
};

}  // namespace Corvane
