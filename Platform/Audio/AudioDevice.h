#pragma once
// AudioDevice: where audio sources send their sound. Two kinds: the system's output through
// OpenAL Soft when a device opens, and a silent device otherwise (servers, tests, machines
// without sound). Sources keep their own model of playback (position, looping, volume, end)
// on the frame clock and only tell the device what to play, so everything above behaves the
// same with and without sound.
// One device is current per process; it opens on first use. Sources share it through
// shared_ptr, so it stays open until the last source that used it is gone. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

class AudioClip;

class AudioDevice {
public:
    /// A playing channel of the device; 0 is none.
    using Voice = std::uint32_t;

    virtual ~AudioDevice() = default;

    /// "silent", or the output device's name.
    [[nodiscard]] virtual std::string name() const = 0;
    /// Whether sound actually comes out.
    [[nodiscard]] virtual bool audible() const = 0;

    /// A new voice (0 when the device has none left).
    virtual Voice CreateVoice() = 0;
    virtual void DestroyVoice(Voice voice) = 0;
    /// Starts `clip` on `voice` at `offsetSeconds` into it.
    virtual void Play(Voice voice, const AudioClip& clip, double offsetSeconds, bool loop, float gain) = 0;
    virtual void Pause(Voice voice) = 0;
    virtual void Stop(Voice voice) = 0;
    virtual void SetGain(Voice voice, float gain) = 0;
    virtual void SetLoop(Voice voice, bool loop) = 0;
    /// Whether the device itself is playing the voice right now (always false when silent).
    [[nodiscard]] virtual bool IsSounding(Voice voice) const = 0;
    /// The gain of everything the device plays (the listener's volume).
    virtual void SetMasterGain(float gain) = 0;

    enum class Output {
        /// OpenAL Soft's default device when it opens, the silent device otherwise.
        Automatic,
        /// Never open an output device.
        Silent,
    };
    /// Chooses what the next opening gives; the current device (if any) is let go, and sources
    /// that still hold it keep it until they play again.
    static void SetOutput(Output output);
    /// The current device, opening it first when needed.
    static std::shared_ptr<AudioDevice> Current();
    /// The volume of all sound (0 … 1), kept across device openings.
    static void SetMasterVolume(float volume);
    [[nodiscard]] static float masterVolume();

    /// The OpenAL Soft default output device, or null when none opens.
    static std::shared_ptr<AudioDevice> OpenSystemOutput();
    static std::shared_ptr<AudioDevice> OpenSilent();
};

}  // namespace Engine
