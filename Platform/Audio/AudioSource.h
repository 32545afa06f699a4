#pragma once
// AudioSource: the model of a sound player on a scene object: which clip (by name), whether it
// plays or is paused, mute, loop and volume. It makes no sound yet; playback comes with the
// audio back end.
#include <algorithm>
#include <string>

#include "Platform/Behaviour.h"

namespace Engine {

class AudioSource : public Behaviour {
public:
    /// Name of the clip to play; empty for none.
    std::string clip;
    bool mute = false;
    bool loop = false;

    [[nodiscard]] float volume() const { return level; }
    /// Clamped to 0 … 1.
    void SetVolume(float value) { level = std::clamp(value, 0.0f, 1.0f); }

    /// Starts the clip from its beginning (nothing without a clip).
    void Play() {
        if (clip.empty()) return;
        playing = true;
        paused = false;
    }
    void Pause() {
        if (playing) {
            playing = false;
            paused = true;
        }
    }
    /// Resumes a paused clip where it stopped.
    void UnPause() {
        if (paused) {
            playing = true;
            paused = false;
        }
    }
    void Stop() { playing = paused = false; }
    [[nodiscard]] bool isPlaying() const { return playing; }
    [[nodiscard]] bool isPaused() const { return paused; }

private:
    float level = 1.0f;
    bool playing = false;
    bool paused = false;
};

}  // namespace Engine
