/*
 * Derives a clip's position from the clock instead of counting frames: Anchor stores a position
 * with its clock time, and Position adds the time elapsed since. Play, UnPause and SetTime set a
 * new anchor, then StartVoice starts the device at the same place. Advance ends playback that has
 * run out, so methods that depend on the playing flag call it before reading that flag.
 */
#include <corvane/platform/Audio/AudioPlayback.h>

#include <algorithm>
#include <cmath>

#include <corvane/platform/Time.h>

namespace Engine {
namespace {

double Now() { return Time::unscaledTimeAsDouble(); }

}  // namespace

AudioPlayback::~AudioPlayback() {
    if (device && voice) device->DestroyVoice(voice);
}

// For a 4 s clip anchored at 3 s, 2.5 s later the sum is 5.5: looping wraps it to 1.5, otherwise
// 5.5 is returned and Advance sees that the end has passed.
double AudioPlayback::Position(double now) const {
    const double position = anchorPosition + (now - anchorClock);
    const AudioClip* clip = current.get();
    const double length = clip ? clip->lengthAsDouble() : 0.0;
    if (looping && length > 0.0) return std::fmod(position, length);
    return position;
}

void AudioPlayback::Anchor(double position) {
    anchorClock = Now();
    anchorPosition = position;
}

void AudioPlayback::StartVoice(double position) {
    // The device that is current now; one chosen since the last play replaces the old one.
    const auto wanted = AudioDevice::Current();
    if (device != wanted) {
        // The voice belongs to the old device, so it must go back there before device is replaced.
        if (device && voice) device->DestroyVoice(voice);
        device = wanted;
        voice = device->CreateVoice();
    }
    if (voice && current) device->Play(voice, *current, position, looping, level);
}

void AudioPlayback::Play(AudioClip* clip) {
    current = clip;
    paused = false;
    if (!current) {
        Stop();
        return;
    }
    playing = true;
    Anchor(0.0);
    StartVoice(0.0);
}

void AudioPlayback::Pause() {
    // A clip that has already run out is stopped here, so it cannot become paused beyond its end.
    Advance();
    if (!playing) return;
    anchorPosition = Position(Now());
    playing = false;
    paused = true;
    if (device && voice) device->Pause(voice);
}

void AudioPlayback::UnPause() {
    if (!paused || !current) return;
    paused = false;
    playing = true;
    Anchor(anchorPosition);
    StartVoice(anchorPosition);
}

void AudioPlayback::Stop() {
    playing = paused = false;
    anchorPosition = 0.0;
    if (device && voice) device->Stop(voice);
}

bool AudioPlayback::isPlaying() {
    Advance();
    return playing;
}

double AudioPlayback::time() {
    Advance();
    if (playing) return Position(Now());
    return paused ? anchorPosition : 0.0;
}

void AudioPlayback::SetTime(double seconds) {
    const AudioClip* clip = current.get();
    const double length = clip ? clip->lengthAsDouble() : 0.0;
    const double position = std::clamp(seconds, 0.0, length);
    if (playing) {
        Anchor(position);
        StartVoice(position);
    } else {
        // While paused, this is where UnPause resumes; Play starts from 0 regardless.
        anchorPosition = position;
    }
}

void AudioPlayback::SetLoop(bool value) {
    if (value == looping) return;
    // Keep the position the old setting gives: a looping playback that stops looping goes on from
    // where it is within the clip, not from how long it has been playing.
    if (playing) Anchor(Position(Now()));
    looping = value;
    if (device && voice) device->SetLoop(voice, value);
    Advance();
}

void AudioPlayback::SetGain(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == level) return;
    // Kept even without a voice, because StartVoice passes it on later.
    level = value;
    if (device && voice) device->SetGain(voice, value);
}

void AudioPlayback::Advance() {
    if (!playing) return;
    const AudioClip* clip = current.get();
    if (!clip) {
        Stop();
        return;
    }
    if (!looping && Position(Now()) >= clip->lengthAsDouble()) Stop();
}

}  // namespace Engine
