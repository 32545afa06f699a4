/*
 * Edits a sphere collider in place: each row receives the current value and its result is stored
 * before the next row is drawn.
 */
#pragma once
// DebugSphereCollider: the inspector of a sphere collider: enabled, trigger, centre and radius.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Components/SphereCollider.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugSphereCollider : public DebugComponent<Engine::SphereCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugSphereCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::SphereCollider)));
    }

protected:
    void OnSceneWindow(Engine::SphereCollider& t) override {
        // The toggle also sets the content colour for what follows: white when enabled, half grey
        // when not.
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        t.center = Vector3Row("Center: ", t.center);
        t.radius = FloatRow("Radius: ", t.radius);
    }
};

}  // namespace Corvane
