#pragma once
// SilentAudioDevice: the device of machines without sound output. It hands out voices and
// forgets what it is told; audio sources keep time by the clock themselves.
#include <corvane/platform/Audio/AudioDevice.h>

namespace Engine {

class SilentAudioDevice final : public AudioDevice {
public:
    [[nodiscard]] std::string name() const override { return "silent"; }
    [[nodiscard]] bool audible() const override { return false; }
    Voice CreateVoice() override { return ++lastVoice == 0 ? ++lastVoice : lastVoice; }
    void DestroyVoice(Voice) override {}
    void Play(Voice, const AudioClip&, double, bool, float) override {}
    void Pause(Voice) override {}
    void Stop(Voice) override {}
    void SetGain(Voice, float) override {}
    void SetLoop(Voice, bool) override {}
    [[nodiscard]] bool IsSounding(Voice) const override { return false; }
    void SetMasterGain(float) override {}

private:
    Voice lastVoice = 0;
};

}  // namespace Engine
