#pragma once
// DebugImage: the inspector of a UI image: enabled, raycast target, fill amount and fill centre.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/UI/Image.h>

namespace Corvane {

class DebugImage : public DebugComponent<Engine::Image> {
public:
    static void Reflect(Engine::TypeBuilder<DebugImage>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Image)));
    }

protected:
    void OnSceneWindow(Engine::Image& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.raycastTarget = Toggle(t.raycastTarget, " Raycast Target");
        t.SetFillAmount(FloatRow("Fill Amount: ", t.fillAmount()));
        t.fillCenter = Toggle(t.fillCenter, " Fill Center");
    }
};

}  // namespace Corvane
