/*
 * Draws the panel of a mesh collider as three toggles, each fed with the current flag and assigned
 * back in the same pass.
 */
#pragma once
// DebugMeshCollider: the inspector of a mesh collider: enabled, trigger and convex.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Components/MeshCollider.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugMeshCollider : public DebugComponent<Engine::MeshCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugMeshCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::MeshCollider)));
    }

protected:
    void OnSceneWindow(Engine::MeshCollider& t) override {
        // Enabled is a plain field here, so it is assigned directly rather than through a setter
        // as on a light.
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        t.convex = Toggle(t.convex, " Convex");
    }
};

}  // namespace Corvane
