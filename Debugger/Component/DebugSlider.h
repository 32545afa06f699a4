#pragma once
// DebugSlider: the inspector of a UI slider: enabled, interactable and its value between minimum and maximum.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/UI/Slider.h>

namespace Corvane {

class DebugSlider : public DebugComponent<Engine::Slider> {
public:
    static void Reflect(Engine::TypeBuilder<DebugSlider>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Slider)));
    }

protected:
    void OnSceneWindow(Engine::Slider& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.interactable = Toggle(t.interactable, " Interactable");
        t.SetValue(Row("Value: ", [&] { return Engine::Gui::HorizontalSlider(t.value(), t.minValue, t.maxValue); }));
    }
};

}  // namespace Corvane
