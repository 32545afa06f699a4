#pragma once
// DebugRectTransform: the inspector of a UI rectangle transform: child count, anchored position, rotation, scale and
// size delta.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/UI/RectTransform.h>

namespace Corvane {

class DebugRectTransform : public DebugComponent<Engine::RectTransform> {
public:
    static void Reflect(Engine::TypeBuilder<DebugRectTransform>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::RectTransform)));
    }

protected:
    void OnSceneWindow(Engine::RectTransform& t) override {
        Label("ChildCount: " + std::to_string(t.childCount()));
        t.anchoredPosition = Vector2Row("Position:", t.anchoredPosition, 60.0f);
        t.SetLocalRotation(RotationRow(t.localRotation()));
        t.SetLocalScale(Vector3Row("Scale:", t.localScale(), 60.0f));
        t.sizeDelta = Vector2Row("Size:", t.sizeDelta, 60.0f);
    }
};

}  // namespace Corvane
