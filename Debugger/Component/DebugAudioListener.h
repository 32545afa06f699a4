#pragma once
// DebugAudioListener: the inspector of an audio listener: whether it is enabled.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Audio/AudioListener.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugAudioListener : public DebugComponent<Engine::AudioListener> {
public:
    static void Reflect(Engine::TypeBuilder<DebugAudioListener>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::AudioListener)));
    }

protected:
    void OnSceneWindow(Engine::AudioListener& t) override { t.SetEnabled(EnabledToggle(t.enabled())); }
};

}  // namespace Corvane
