#pragma once
// DebugText: the inspector of a UI text: enabled, raycast target, text, font style and size, line spacing and rich
// text.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/UI/Text.h>

namespace Corvane {

class DebugText : public DebugComponent<Engine::Text> {
public:
    static void Reflect(Engine::TypeBuilder<DebugText>& type) { type.Attribute(DebugAttribute(typeid(Engine::Text))); }

protected:
    void OnSceneWindow(Engine::Text& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.raycastTarget = Toggle(t.raycastTarget, " Raycast Target");
        t.text = TextAreaRow("Text: ", t.text);
        t.fontStyle = EnumRow("Font Style: ", t.fontStyle);
        t.fontSize = IntRow("Font Size: ", t.fontSize);
        t.lineSpacing = FloatRow("Line Spacing: ", t.lineSpacing);
        t.supportRichText = Toggle(t.supportRichText, " Rich Text");
    }
};

}  // namespace Corvane
