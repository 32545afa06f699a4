/*
 * Stores each control's result in the renderer's public field during the pass that draws it, so an
 * edit takes hold without a separate apply step.
 */
#pragma once
// DebugMeshRenderer: the inspector of a mesh renderer: enabled, receive shadows and shadow casting.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/MeshRenderer.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugMeshRenderer : public DebugComponent<Engine::MeshRenderer> {
public:
    static void Reflect(Engine::TypeBuilder<DebugMeshRenderer>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::MeshRenderer)));
    }

protected:
    void OnSceneWindow(Engine::MeshRenderer& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.receiveShadows = Toggle(t.receiveShadows, " Receive Shadows");
        // EnumRow takes the enum type from the field itself and draws the label before the
        // selector, not inside a horizontal row.
        t.shadowCastingMode = EnumRow("Cast Shadows: ", t.shadowCastingMode);
    }
};

}  // namespace Corvane
