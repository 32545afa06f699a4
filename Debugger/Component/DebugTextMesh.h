#pragma once
// DebugTextMesh: the inspector of a 3D text mesh: text, offset, character size, spacing and font size.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/TextMesh.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugTextMesh : public DebugComponent<Engine::TextMesh> {
public:
    static void Reflect(Engine::TypeBuilder<DebugTextMesh>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::TextMesh)));
    }

protected:
    void OnSceneWindow(Engine::TextMesh& t) override {
        t.text = TextAreaRow("Text: ", t.text);
        t.offsetZ = FloatRow("Offset Z: ", t.offsetZ);
        t.characterSize = FloatRow("Character Size: ", t.characterSize);
        t.lineSpacing = FloatRow("Line Spacing: ", t.lineSpacing);
        t.tabSize = FloatRow("Tab Size: ", t.tabSize);
        t.fontSize = IntRow("Font Size: ", t.fontSize);
    }
};

}  // namespace Corvane
