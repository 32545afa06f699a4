#pragma once
// ParticleSystem: the model of a particle emitter. While playing it emits `emissionRate`
// particles per second of game time, each living `lifetime` seconds, at most `maxParticles` at
// once; after `duration` seconds it emits no more unless `loop` is set. Paused, nothing moves;
// stopped, the particles are gone. The count is what the debugger shows; nothing is drawn.
#include <corvane/platform/Behaviour.h>

namespace Engine {

class ParticleSystem : public Behaviour {
public:
    /// The main module's settings.
    struct MainModule {
        bool loop = true;
        float duration = 5.0f;
        float lifetime = 2.0f;
        int maxParticles = 1000;
    };
    MainModule main;
    float emissionRate = 10.0f;
    bool playOnAwake = true;

    void Play();
    void Pause();
    void Stop();
    [[nodiscard]] bool isPlaying() const { return state == State::Playing; }
    [[nodiscard]] bool isPaused() const { return state == State::Paused; }
    [[nodiscard]] int particleCount() const;
    /// Advances the emitter by `seconds` (the frame step calls it with the frame's game time).
    void Simulate(float seconds);

protected:
    void Start() override;
    void Update() override;

private:
    enum class State { Stopped, Playing, Paused };
    State state = State::Stopped;
    float playTime = 0.0f;
};

}  // namespace Engine
