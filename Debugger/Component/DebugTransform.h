/*
 * Moves, turns and scales an object relative to its parent, since it is the local values that are
 * read and set. The nudge buttons and the typed position work on one shared copy, which is written
 * back once per pass.
 */
#pragma once
// DebugTransform: the inspector of the transform of a scene object: child count, nudge buttons, position, rotation
// (Euler degrees) and scale.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/Transform.h>

namespace Corvane {

class DebugTransform : public DebugComponent<Engine::Transform> {
public:
    static void Reflect(Engine::TypeBuilder<DebugTransform>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Transform)));
    }

protected:
    void OnSceneWindow(Engine::Transform& t) override {
        Label("ChildCount: " + std::to_string(t.childCount()));
        // The buttons change this copy, and the position row then shows the nudged value and
        // returns it for the setter.
        Engine::Vector3 position = t.localPosition();
        Engine::Gui::BeginHorizontal();
        // Each pass in which the button reports true moves x by 0.1, so ten such passes move it by
        // about 1.
        if (Engine::Gui::RepeatButton("x-")) position.x -= 0.1f;
        if (Engine::Gui::RepeatButton("x+")) position.x += 0.1f;
        if (Engine::Gui::RepeatButton("y-")) position.y -= 0.1f;
        if (Engine::Gui::RepeatButton("y+")) position.y += 0.1f;
        if (Engine::Gui::RepeatButton("z-")) position.z -= 0.1f;
        if (Engine::Gui::RepeatButton("z+")) position.z += 0.1f;
        Engine::Gui::EndHorizontal();
        t.SetLocalPosition(Vector3Row("Position:", position, 60.0f));
        t.SetLocalRotation(RotationRow(t.localRotation()));
        t.SetLocalScale(Vector3Row("Scale:", t.localScale(), 60.0f));
    }
};

}  // namespace Corvane
