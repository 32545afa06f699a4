/*
 * Draws the animator's current values and hands each result straight back through its setter in
 * the same pass, so the inspector keeps no copy of them.
 */
#pragma once
// DebugAnimator: the inspector of an animator: enabled and playback speed.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugAnimator : public DebugComponent<Engine::Animator> {
public:
    static void Reflect(Engine::TypeBuilder<DebugAnimator>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Animator)));
    }

protected:
    void OnSceneWindow(Engine::Animator& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        // The setter is called on every pass, whether or not the number was edited.
        t.SetSpeed(FloatRow("Speed: ", t.speed()));
    }
};

}  // namespace Corvane
