/*
 * Edits the collider in place: the value each control returns is assigned straight to the public
 * field it was drawn from.
 */
#pragma once
// DebugBoxCollider: the inspector of a box collider: enabled, trigger, centre and size.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/BoxCollider.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugBoxCollider : public DebugComponent<Engine::BoxCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugBoxCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::BoxCollider)));
    }

protected:
    void OnSceneWindow(Engine::BoxCollider& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        // This row and the next pass the same label width, 60, so that their number fields line up
        // under each other.
        t.center = Vector3Row("Center: ", t.center, 60.0f);
        t.size = Vector3Row("Size: ", t.size, 60.0f);
    }
};

}  // namespace Corvane
