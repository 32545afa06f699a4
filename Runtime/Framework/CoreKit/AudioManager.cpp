/*
 * Plays music and sound effects, each started as a coroutine that waits for its clip before it
 * touches a source. Music uses the one `audioSource`; a sound gets its source from TakeSource,
 * which lists it in `plays`, and StopSound moves it on to `stops`. OnDisable can run while a clip
 * loads, so sources and the pool object are fetched after the wait and checked for null. Until
 * OnEnable has found the pool object, a play request ends without sound or callback.
 */
#include <corvane/framework/CoreKit/AudioManager.h>

#include <algorithm>
#include <exception>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/JsonManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Worker.h>

namespace Corvane::Core {
namespace {

constexpr const char* POOL_OBJECT = "PoolManager";

// Drops dead handles along with `source`; given null, it drops the dead ones alone.
void Forget(std::vector<Engine::Handle<Engine::AudioSource>>& list, const Engine::AudioSource* source) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [source](const auto& handle) { return !handle || handle.get() == source; }),
               list.end());
}

}  // namespace

void AudioManager::OnEnable() {
    auto* manager = GlobalManager::Instance();
    if (!manager) return;
    if (auto* pool = manager->transform()->Find(POOL_OBJECT)) {
        poolManager = pool->sceneObject();
        // The music source is the first source of the pool object; a template without one gets it here.
        auto* music = poolManager->GetComponent<Engine::AudioSource>();
        audioSource = music ? music : poolManager->AddComponent<Engine::AudioSource>();
    }
    // Runs even when the pool object was not found, so the stored volumes are still read.
    if (auto* json = GlobalManager::Json()) json->Load(*this);
}

void AudioManager::OnDisable() {
    // Only the handles go. `clips` is left alone, so clips that are still alive are reused after
    // the next OnEnable.
    plays.clear();
    stops.clear();
    poolManager.Reset();
    audioSource.Reset();
}

Engine::Task<Engine::AudioClip*> AudioManager::LoadClip(std::string name) {
    // A dead handle counts as a miss, so a clip destroyed elsewhere is loaded and decoded again
    // under the same name.
    if (auto it = clips.find(name); it != clips.end() && it->second) co_return it->second.get();
    auto* asset = GlobalManager::Asset();
    if (!asset) co_return nullptr;
    const std::string path = SettingManager::GetAudioPath(name);
    Engine::TextAsset* file = co_await asset->Load<Engine::TextAsset>(path);
    if (!file) {
        Engine::Log::Warning("Audio: no clip at " + path);
        co_return nullptr;
    }
    // Decoded off the main thread, from a copy: the shared text asset may go meanwhile. The
    // operation is a named local, not a temporary of the co_await expression.
    auto decoding = Engine::Worker::Run([bytes = file->bytes()] { return Engine::AudioDecoder::Decode(bytes); });
    Engine::DecodedAudio decoded;
    try {
        decoded = co_await decoding;
    } catch (const std::exception& e) {
        Engine::Log::Warning("Audio: the clip at " + path + " cannot be played: " + e.what());
        co_return nullptr;
    }
    // Two loads of one name may overlap: the first clip made is the one kept.
    if (auto it = clips.find(name); it != clips.end() && it->second) co_return it->second.get();
    auto* clip = Engine::AudioClip::Create(name, std::move(decoded));
    clips[name] = clip;
    co_return clip;
}

void AudioManager::PlayAudio(std::string name, Callback callback) {
    (void)RunPlayAudio(std::move(name), std::move(callback));  // runs on by itself
}

void AudioManager::PlayLoop(std::string name, Callback callback) {
    (void)RunPlaySound(std::move(name), std::move(callback), false);
}

void AudioManager::PlayOnce(std::string name, Callback callback) {
    (void)RunPlaySound(std::move(name), std::move(callback), true);
}

Engine::Task<void> AudioManager::RunPlayAudio(std::string name, Callback callback) {
    Engine::AudioClip* clip = co_await LoadClip(name);
    if (!clip) co_return;
    // Read after the wait, since OnDisable may have reset it meanwhile. The volume below is
    // likewise the current one, including a SetAudio made during the load.
    auto* music = audioSource.get();
    if (!music) co_return;
    music->SetVolume(audioVolume);
    music->SetClip(clip);
    music->loop = true;
    music->Play();
    if (callback) callback(music);
}

Engine::Task<void> AudioManager::RunPlaySound(std::string name, Callback callback, bool once) {
    Engine::AudioClip* clip = co_await LoadClip(name);
    if (!clip) co_return;
    Engine::AudioSource* source = TakeSource();
    if (!source) co_return;
    source->SetVolume(soundVolume);
    source->SetClip(clip);
    if (once) {
        // The loop flag is left as it is: a source reused from a looping sound loops until this fires.
        if (auto* timers = GlobalManager::Time()) {
            Engine::Handle<Engine::AudioSource> held(source);
            // The timer can outlive both the manager and the source, so the callback holds handles
            // instead of pointers. With the manager gone it does nothing; with the source gone
            // StopSound receives null and returns. For a clip of 2.5 seconds the source is handed
            // back about 2.5 seconds of game time later.
            Engine::Handle<AudioManager> self(this);
            timers->Pop(clip->length())->Invoke([self, held] {
                if (auto* manager = self.get()) manager->StopSound(held.get());
            });
        }
    } else {
        // No timer is set here, so the source stays in `plays` until someone passes it to
        // StopSound.
        source->loop = true;
    }
    source->Play();
    if (callback) callback(source);
}

Engine::AudioSource* AudioManager::TakeSource() {
    Forget(stops, nullptr);  // sources destroyed behind the manager's back
    Engine::AudioSource* source = nullptr;
    if (!stops.empty()) {
        // The front is the source idle longest, since StopSound appends at the back. It cannot be
        // null, because dead handles were removed above.
        source = stops.front().get();
        stops.erase(stops.begin());
    } else if (auto* pool = poolManager.get()) {
        source = pool->AddComponent<Engine::AudioSource>();
    }
    // Listed before it plays: SetSound reaches only sources in `plays`, and StopSound ignores
    // those that are not there.
    if (source) plays.emplace_back(source);
    return source;
}

void AudioManager::SetAudio(float volume) {
    audioVolume = volume;
    if (auto* music = audioSource.get()) music->SetVolume(volume);
    SaveSettings();
}

void AudioManager::SetSound(float volume) {
    soundVolume = volume;
    // Idle sources are skipped, as RunPlaySound sets the current volume when it takes one up
    // again.
    for (const auto& source : plays)
        if (source) source->SetVolume(volume);
    SaveSettings();
}

void AudioManager::StopAudio(bool pause) {
    auto* music = audioSource.get();
    if (!music) return;
    if (pause)
        music->Pause();
    else
        music->Stop();
}

void AudioManager::StopSound(Engine::AudioSource* source) {
    if (!source) return;
    const auto it = std::find_if(plays.begin(), plays.end(), [source](const auto& h) { return h.get() == source; });
    // Only a source found in `plays` goes further. Stopping the same source twice therefore does
    // not put it in `stops` twice, which would let two sounds share it, and the music source
    // passed here is left playing.
    if (it == plays.end()) return;
    source->Stop();
    plays.erase(it);
    stops.emplace_back(source);
}

void AudioManager::SaveSettings() {
    if (auto* json = GlobalManager::Json()) json->Save(*this);
}

}  // namespace Corvane::Core

ENGINE_TYPE("Corvane", Corvane::Core::AudioManager, Engine::DataObject);
