/*
 * Passes the camera's values through input rows and stores the results at once, with the field of
 * view offered both as a number and as a slider.
 */
#pragma once
// DebugCamera: the inspector of a camera: enabled, clear flags, field of view and depth.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Components/Camera.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugCamera : public DebugComponent<Engine::Camera> {
public:
    static void Reflect(Engine::TypeBuilder<DebugCamera>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Camera)));
    }

protected:
    void OnSceneWindow(Engine::Camera& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.clearFlags = EnumRow("Clear Flags: ", t.clearFlags);
        t.fieldOfView = FloatRow("Field Of View: ", t.fieldOfView);
        // Starts from what the row above just returned, so a typed value reaches the slider in the
        // same draw and the slider's result is the one that stays.
        t.fieldOfView = Engine::Gui::HorizontalSlider(t.fieldOfView, 1.0f, 179.0f);
        t.depth = FloatRow("Depth: ", t.depth);
    }
};

}  // namespace Corvane
