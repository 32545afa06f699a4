#include <corvane/platform/Components/TimelineDirector.h>

#include <cmath>

#include <corvane/platform/Time.h>

namespace Engine {

void TimelineDirector::Update() { Evaluate(Time::deltaTime()); }

void TimelineDirector::Play() { playState = PlayState::Playing; }

void TimelineDirector::Pause() {
    if (playState == PlayState::Playing) playState = PlayState::Paused;
}

void TimelineDirector::Stop() {
    playState = PlayState::Stopped;
    playTime = 0.0;
}

void TimelineDirector::Evaluate(double seconds) {
    if (playState != PlayState::Playing || seconds <= 0.0) return;
    playTime += seconds;
    if (playTime < duration) return;
    switch (wrapMode) {
        case DirectorWrapMode::Hold:
            // The state stays Playing, so each later step is clamped here again.
            playTime = duration;
            break;
        case DirectorWrapMode::Loop:
            // The overshoot is kept: with duration 10, reaching 10.5 continues at 0.5. fmod by
            // zero would give NaN.
            playTime = duration > 0.0 ? std::fmod(playTime, duration) : 0.0;
            break;
        case DirectorWrapMode::None:
            Stop();
            break;
    }
}

}  // namespace Engine
