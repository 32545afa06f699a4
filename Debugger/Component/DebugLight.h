/*
 * Edits a light's numbers and shadow mode in place, with the same rows for every kind of light.
 * Spot angle is therefore shown whatever the type is.
 */
#pragma once
// DebugLight: the inspector of a light: enabled, kind, intensity, range, spot angle and shadows.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/Light.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugLight : public DebugComponent<Engine::Light> {
public:
    static void Reflect(Engine::TypeBuilder<DebugLight>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Light)));
    }

protected:
    void OnSceneWindow(Engine::Light& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        // The type is a label only: its name is looked up in the enum's reflection data, and
        // nothing is written back.
        Label("Type: " + Engine::GetEnumInfo<Engine::LightType>().Name(t.type));
        t.intensity = FloatRow("Intensity: ", t.intensity);
        t.range = FloatRow("Range: ", t.range);
        t.spotAngle = FloatRow("Spot Angle: ", t.spotAngle);
        t.shadows = EnumRow("Shadow: ", t.shadows);
    }
};

}  // namespace Corvane
