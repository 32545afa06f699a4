#pragma once
// AudioManager: one music track on the fixed audio source of the global manager's "PoolManager"
// object, and any number of sound effects on a recycled set of further sources added to that
// object. Clips are loaded by name ("Audios/" + name) through the asset manager and decoded once
// per name (on a worker thread); the music and sound volumes persist across runs through the JSON
// store (the file "AudioManager.json"). Sound sources move between `plays` (in use) and `stops` (idle)
// and are never destroyed here, so there are as many as the most sounds that ever played at once;
// a one-shot sound frees its source when a timer of its clip's length fires on the game clock.
// Reached as GlobalManager::Audio(); owned by the boot setup. Main thread only; plays resume on it
// once their clip has loaded.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>

namespace Corvane::Core {

class AudioManager : public Engine::DataObject {
public:
    using Callback = std::function<void(Engine::AudioSource*)>;

    static void Reflect(Engine::TypeBuilder<AudioManager>& type) {
        type.Field("audioVolume", &AudioManager::audioVolume).Field("soundVolume", &AudioManager::soundVolume);
    }

    /// Idle sound sources kept for reuse, and those in use.
    std::vector<Engine::Handle<Engine::AudioSource>> stops;
    std::vector<Engine::Handle<Engine::AudioSource>> plays;
    /// Music and sound-effect volumes (persisted).
    float audioVolume = 0.5f;
    float soundVolume = 0.5f;
    /// The object that carries every audio source, and the music source on it.
    Engine::Handle<Engine::SceneObject> poolManager;
    Engine::Handle<Engine::AudioSource> audioSource;

    /// Plays the clip `name` as the music (looping), replacing what plays; then calls `callback`
    /// with the music source.
    void PlayAudio(std::string name, Callback callback = {});
    /// Plays a looping sound until StopSound; `callback` gets its source.
    void PlayLoop(std::string name, Callback callback = {});
    /// Plays a sound once; its source is stopped and kept for reuse after the clip's length.
    void PlayOnce(std::string name, Callback callback = {});
    /// Sets the music volume (also on the music source) and saves the settings.
    void SetAudio(float volume);
    /// Sets the sound volume (also on every source in use) and saves the settings.
    void SetSound(float volume);
    /// Pauses (true) or stops (false) the music.
    void StopAudio(bool pause);
    /// Stops a sound in use and keeps its source for reuse; anything else: nothing.
    void StopSound(Engine::AudioSource* source);

    /// Takes the "PoolManager" object and its music source, then loads the stored volumes (the
    /// current ones become the stored settings when there are none).
    void OnEnable();
    /// Empties both lists and forgets the object and the music source (nothing is destroyed).
    void OnDisable();

    /// The clip of `name`, loaded and decoded once; null (with a warning) when it cannot be.
    Engine::Task<Engine::AudioClip*> LoadClip(std::string name);

private:
    Engine::Task<void> RunPlayAudio(std::string name, Callback callback);
    Engine::Task<void> RunPlaySound(std::string name, Callback callback, bool once);
    /// The first idle source, or a new one on the pool object; moved into `plays`.
    Engine::AudioSource* TakeSource();
    void SaveSettings();

    std::map<std::string, Engine::Handle<Engine::AudioClip>, std::less<>> clips;
};

}  // namespace Corvane::Core
