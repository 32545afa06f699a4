#pragma once
// AudioSource: a sound player on a scene object. It plays one clip at a time, once or looping,
// at a volume (silenced while muted), and keeps its playback on the frame clock (AudioPlayback),
// so position, looping and the end of a clip are the same whether the current output device makes
// sound or not. `clip` is the name of the clip set with SetClip (what inspectors show); the clip
// object itself is a data object the source only references. Disabling the source stops it.
#include <algorithm>
#include <string>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioPlayback.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Handle.h>

namespace Engine {

class AudioSource : public Behaviour {
public:
    /// Name of the clip to play; empty for none.
    std::string clip;
    bool mute = false;
    bool loop = false;

    [[nodiscard]] float volume() const { return level; }
    /// Clamped to 0 … 1.
    void SetVolume(float value) {
        level = std::clamp(value, 0.0f, 1.0f);
        Sync();
    }

    /// The clip played by Play (null when none was set or it was destroyed).
    [[nodiscard]] AudioClip* audioClip() const { return asset.get(); }
    /// Sets the clip (and `clip` to its name); a playing source goes on with the old one until
    /// the next Play.
    void SetClip(AudioClip* value) {
        asset = value;
        clip = value ? value->name() : std::string();
    }

    /// Starts the clip from its beginning (nothing without a clip).
    void Play() {
        Sync();
        if (auto* data = asset.get()) playback.Play(data);
    }
    void Pause() { playback.Pause(); }
    /// Resumes a paused clip where it stopped.
    void UnPause() {
        Sync();
        playback.UnPause();
    }
    void Stop() { playback.Stop(); }
    [[nodiscard]] bool isPlaying() const {
        Sync();
        return playback.isPlaying();
    }
    [[nodiscard]] bool isPaused() const { return playback.isPaused(); }
    /// Seconds into the clip.
    [[nodiscard]] float time() const {
        Sync();
        return static_cast<float>(playback.time());
    }
    void SetTime(float seconds) { playback.SetTime(seconds); }
    /// The playback behind the source (its device and voice), for inspection.
    [[nodiscard]] const AudioPlayback& state() const { return playback; }

protected:
    void Update() override {
        Sync();
        playback.Advance();
    }
    void OnDisable() override { playback.Stop(); }

private:
    /// Hands the plain fields (loop, mute) to the playback; they may be set directly.
    void Sync() const {
        playback.SetLoop(loop);
        playback.SetGain(mute ? 0.0f : level);
    }

    mutable AudioPlayback playback;
    Handle<AudioClip> asset;
    float level = 1.0f;
};

}  // namespace Engine
