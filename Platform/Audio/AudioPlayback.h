#pragma once
// AudioPlayback: the playback state of one audio source, kept on the engine's unscaled frame
// clock: which clip, where in it (position), whether it loops, pauses or has ended, and at what
// gain. It is the source of truth; the output device only mirrors it (a voice is taken from the
// current device on first play and given back when the playback goes), so a source behaves the
// same on the silent device and on a real one. Audio does not follow the game's time scale.
// Owned by its audio source. Main thread only.
#include <memory>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/Handle.h>

namespace Engine {

class AudioPlayback {
public:
    AudioPlayback() = default;
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;
    ~AudioPlayback();

    /// Plays `clip` from its start (nothing without a live clip: the playback stops).
    void Play(AudioClip* clip);
    void Pause();
    /// Resumes a paused playback where it stopped.
    void UnPause();
    /// Stops and goes back to the start.
    void Stop();

    [[nodiscard]] bool isPlaying();
    [[nodiscard]] bool isPaused() const { return paused; }
    /// Seconds into the clip (0 when stopped).
    [[nodiscard]] double time();
    /// Moves to `seconds` into the clip (clamped to it).
    void SetTime(double seconds);

    [[nodiscard]] bool loop() const { return looping; }
    void SetLoop(bool value);
    /// What reaches the device: volume × (muted ? 0 : 1).
    void SetGain(float value);
    [[nodiscard]] float gain() const { return level; }

    /// The clip last played (null once destroyed).
    [[nodiscard]] AudioClip* clip() const { return current.get(); }
    /// The device and voice mirroring this playback (none before the first play).
    [[nodiscard]] const std::shared_ptr<AudioDevice>& outputDevice() const { return device; }
    [[nodiscard]] AudioDevice::Voice outputVoice() const { return voice; }
    /// Brings the state up to the clock: a clip that ran out without looping ends here, and a
    /// destroyed clip stops the playback. Called each frame by the owner; getters call it too.
    void Advance();

private:
    [[nodiscard]] double Position(double now) const;
    void Anchor(double position);
    void StartVoice(double position);

    Handle<AudioClip> current;
    std::shared_ptr<AudioDevice> device;
    AudioDevice::Voice voice = 0;
    /// While playing: position = anchorPosition + (now - anchorClock), wrapped when looping.
    double anchorClock = 0.0;
    double anchorPosition = 0.0;
    bool playing = false;
    bool paused = false;
    bool looping = false;
    float level = 1.0f;
};

}  // namespace Engine
