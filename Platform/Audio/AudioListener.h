#pragma once
// AudioListener: where the game hears from (usually on the camera). Its volume is the volume of
// all sound, process-wide as there is one output; it stays when the output device changes.
#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/Behaviour.h>

namespace Engine {

class AudioListener : public Behaviour {
public:
    /// 0 … 1 (clamped).
    static void SetVolume(float value) { AudioDevice::SetMasterVolume(value); }
    [[nodiscard]] static float volume() { return AudioDevice::masterVolume(); }
};

}  // namespace Engine
