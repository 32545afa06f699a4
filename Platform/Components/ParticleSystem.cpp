#include <corvane/platform/Components/ParticleSystem.h>

#include <algorithm>
#include <cmath>

#include <corvane/platform/Time.h>

namespace Engine {

void ParticleSystem::Start() {
    if (playOnAwake && state == State::Stopped) Play();
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play() {
    // Only a start from Stopped rewinds; resuming from Paused keeps the clock.
    if (state == State::Stopped) playTime = 0.0f;
    state = State::Playing;
}

void ParticleSystem::Pause() {
    if (state == State::Playing) state = State::Paused;
}

void ParticleSystem::Stop() {
    state = State::Stopped;
    playTime = 0.0f;
}

void ParticleSystem::Simulate(float seconds) {
    if (state != State::Playing || seconds <= 0.0f) return;
    playTime += seconds;
    // A finished one-shot emitter stops once its last particles have died.
    if (!main.loop && playTime >= main.duration + main.lifetime) Stop();
}

int ParticleSystem::particleCount() const {
    if (state == State::Stopped || emissionRate <= 0.0f || main.lifetime <= 0.0f) return 0;
    // Particles alive now: those emitted during the last `lifetime` seconds of emission.
    const float emitEnd = main.loop ? playTime : std::min(playTime, main.duration);
    // With the defaults at playTime 5 the window is 3 to 5, giving 20 particles. Without loop, at
    // playTime 6, it is 4 to 5, giving 10.
    const float emitStart = std::max(0.0f, playTime - main.lifetime);
    const float emitting = std::max(0.0f, emitEnd - emitStart);
    const int alive = static_cast<int>(std::floor(emitting * emissionRate));
    return std::clamp(alive, 0, std::max(0, main.maxParticles));
}

}  // namespace Engine
