/*
 * Writes the enabled and shadow settings back to the renderer's public fields as they are drawn,
 * and ends with a figure that is only read.
 */
#pragma once
// DebugSkinnedMeshRenderer: the inspector of a skinned mesh renderer: enabled, shadows and bone count.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/SkinnedMeshRenderer.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugSkinnedMeshRenderer : public DebugComponent<Engine::SkinnedMeshRenderer> {
public:
    static void Reflect(Engine::TypeBuilder<DebugSkinnedMeshRenderer>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::SkinnedMeshRenderer)));
    }

protected:
    void OnSceneWindow(Engine::SkinnedMeshRenderer& t) override {
        t.enabled = EnabledToggle(t.enabled);
        t.receiveShadows = Toggle(t.receiveShadows, " Receive Shadows");
        t.shadowCastingMode = EnumRow("Cast Shadows: ", t.shadowCastingMode);
        // Shows the size of the bone list; the bones themselves are neither named nor editable
        // here.
        Label("Bones: " + std::to_string(t.bones.size()));
    }
};

}  // namespace Corvane
