#pragma once
// TimelineDirector: plays a timeline of `duration` seconds on game time. At the end it holds the
// last moment (Hold), starts over (Loop) or stops and rewinds (None). Headless: the timeline's
// tracks are the game's; the director keeps the play state and time.
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/Enum.h>

namespace Engine {

enum class DirectorWrapMode { Hold, Loop, None };
ENGINE_ENUM(DirectorWrapMode, Hold, Loop, None)

enum class PlayState { Stopped, Playing, Paused };
ENGINE_ENUM(PlayState, Stopped, Playing, Paused)

class TimelineDirector : public Behaviour {
public:
    double duration = 10.0;
    DirectorWrapMode wrapMode = DirectorWrapMode::None;

    void Play();
    void Pause();
    void Stop();
    [[nodiscard]] PlayState state() const { return playState; }
    [[nodiscard]] double time() const { return playTime; }
    /// Advances by `seconds` while playing (the frame step calls it with the frame's game time).
    void Evaluate(double seconds);

protected:
    void Update() override;

private:
    PlayState playState = PlayState::Stopped;
    double playTime = 0.0;
};

}  // namespace Engine
