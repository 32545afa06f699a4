#pragma once
// DebugAudioListener: the inspector of an audio listener: whether it is enabled.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Audio/AudioListener.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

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
