/*
 * Draws each value and writes the returned one straight back through the animator's setters, so
 * both setters run on every draw, edited or not.
 */
#pragma once
// DebugAnimator: the inspector of an animator: enabled and playback speed.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Animation/Animator.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugAnimator : public DebugComponent<Engine::Animator> {
public:
    static void Reflect(Engine::TypeBuilder<DebugAnimator>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::Animator)));
    }

protected:
    void OnSceneWindow(Engine::Animator& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        // The speed is passed on as entered, with no limit applied here.
        t.SetSpeed(FloatRow("Speed: ", t.speed()));
    }
};

}  // namespace Corvane
