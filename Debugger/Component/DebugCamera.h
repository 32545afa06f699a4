/*
 * Redraws the camera's settings from their current values on each pass and stores what the
 * controls return. Field of view has two controls, which share the one field.
 */
#pragma once
// DebugCamera: the inspector of a camera: enabled, clear flags, field of view and depth.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/Camera.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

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
        // Starts from the value the row above has just stored, so a typed angle carries over to
        // the slider, which runs from 1 to 179.
        t.fieldOfView = Engine::Gui::HorizontalSlider(t.fieldOfView, 1.0f, 179.0f);
        t.depth = FloatRow("Depth: ", t.depth);
    }
};

}  // namespace Corvane
