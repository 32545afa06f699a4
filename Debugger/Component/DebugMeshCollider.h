/*
 * Three toggles make up the whole inspector, each one assigned back to the public field it
 * displays. The enabled toggle comes first because it also sets the content colour, white or grey,
 * for the controls drawn after it.
 */
#pragma once
// DebugMeshCollider: the inspector of a mesh collider: enabled, trigger and convex.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/MeshCollider.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugMeshCollider : public DebugComponent<Engine::MeshCollider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugMeshCollider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::MeshCollider)));
    }

protected:
    void OnSceneWindow(Engine::MeshCollider& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.isTrigger = Toggle(t.isTrigger, " Is Trigger");
        t.convex = Toggle(t.convex, " Convex");
    }
};

}  // namespace Corvane
