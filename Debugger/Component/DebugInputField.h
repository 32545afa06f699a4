/*
 * Passes the field's settings through matching controls and stores the results at once. The text
 * goes through a setter, while the other settings below the enabled toggle are plain fields.
 */
#pragma once
// DebugInputField: the inspector of a UI input field: enabled, interactable, read-only, text, limit, content and line
// type.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/UI/InputField.h>

namespace Corvane {

class DebugInputField : public DebugComponent<Engine::InputField> {
public:
    static void Reflect(Engine::TypeBuilder<DebugInputField>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::InputField)));
    }

protected:
    void OnSceneWindow(Engine::InputField& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        t.interactable = Toggle(t.interactable, " Interactable");
        t.readOnly = Toggle(t.readOnly, " Read Only");
        // SetText runs on every pass, edited or not, and before the limit below is stored, so it
        // still sees the previous limit.
        t.SetText(TextAreaRow("Text: ", t.text()));
        t.characterLimit = IntRow("Character Limit: ", t.characterLimit);
        t.contentType = EnumRow("Content Type: ", t.contentType);
        t.lineType = EnumRow("Line Type: ", t.lineType);
    }
};

}  // namespace Corvane
