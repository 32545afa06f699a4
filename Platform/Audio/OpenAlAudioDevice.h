#pragma once
// OpenAlAudioDevice: sound output through OpenAL Soft's default device. Voices are OpenAL
// sources; each clip is uploaded once into an OpenAL buffer (clips of more than two channels
// are mixed down to mono) and the buffer is freed once its clip is destroyed and no voice uses
// it. Owns the OpenAL device and context; closing it stops every voice.
#include <map>
#include <memory>
#include <string>

#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/ObjectLife.h>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace Engine {

class OpenAlAudioDevice final : public AudioDevice {
public:
    /// Null when no output device opens.
    static std::shared_ptr<OpenAlAudioDevice> Open();
    ~OpenAlAudioDevice() override;

    [[nodiscard]] std::string name() const override { return deviceName; }
    [[nodiscard]] bool audible() const override { return true; }
    Voice CreateVoice() override;
    void DestroyVoice(Voice voice) override;
    void Play(Voice voice, const AudioClip& clip, double offsetSeconds, bool loop, float gain) override;
    void Pause(Voice voice) override;
    void Stop(Voice voice) override;
    void SetGain(Voice voice, float gain) override;
    void SetLoop(Voice voice, bool loop) override;
    [[nodiscard]] bool IsSounding(Voice voice) const override;
    void SetMasterGain(float gain) override;

private:
    OpenAlAudioDevice(ALCdevice_struct* device, ALCcontext_struct* context, std::string name);
    /// Makes this device's context the current one (another device may have been opened since).
    void Bind() const;
    /// The buffer holding `clip`, uploaded on first use; 0 when the upload failed.
    std::uint32_t BufferOf(const AudioClip& clip);
    /// Frees the buffers of destroyed clips.
    void ReleaseDeadBuffers();

    struct Buffer {
        std::weak_ptr<ObjectLife> clip;
        std::uint32_t id = 0;
    };
    ALCdevice_struct* device;
    ALCcontext_struct* context;
    std::string deviceName;
    std::map<int, Buffer> buffers;  // by clip instance id
};

}  // namespace Engine
