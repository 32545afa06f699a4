/*
 * Plays clips through one OpenAL context, using each voice number as an OpenAL source name and 0
 * as no voice. The voice and listener calls first make this device's context current, because
 * OpenAL acts on whichever context is current. Play drives the buffer cache: it frees buffers of
 * dead clips, finds or uploads the clip's buffer, then attaches it to the stopped source and
 * starts it. A buffer is shared by the voices that play its clip and stays in the map until OpenAL
 * accepts its deletion.
 */
#include "Platform/Audio/OpenAlAudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <vector>

#include "Platform/Audio/AudioClip.h"
#include "Platform/Log.h"

namespace Engine {

std::shared_ptr<OpenAlAudioDevice> OpenAlAudioDevice::Open() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        // The context goes before the device, since alcCloseDevice fails while the device still
        // has contexts.
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    return std::shared_ptr<OpenAlAudioDevice>(new OpenAlAudioDevice(device, context, name ? name : "OpenAL"));
}

OpenAlAudioDevice::OpenAlAudioDevice(ALCdevice* device, ALCcontext* context, std::string name)
    : device(device), context(context), deviceName(std::move(name)) {}

OpenAlAudioDevice::~OpenAlAudioDevice() {
    alcMakeContextCurrent(context);
    for (const auto& [id, buffer] : buffers) alDeleteBuffers(1, &buffer.id);
    // A context must stop being current before it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void OpenAlAudioDevice::Bind() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
}

AudioDevice::Voice OpenAlAudioDevice::CreateVoice() {
    Bind();
    // Clears an error left by an earlier call, so the check below reports on alGenSources alone.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    return alGetError() == AL_NO_ERROR ? source : 0;
}

void OpenAlAudioDevice::DestroyVoice(Voice voice) {
    Bind();
    if (voice == 0) return;
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, 0);
    alDeleteSources(1, &voice);
}

void OpenAlAudioDevice::Play(Voice voice, const AudioClip& clip, double offsetSeconds, bool loop, float gain) {
    Bind();
    if (voice == 0) return;
    ReleaseDeadBuffers();
    const std::uint32_t buffer = BufferOf(clip);
    if (buffer == 0) return;
    // OpenAL refuses a new buffer on a playing or paused source, so the voice is stopped first.
    // The offset is set after the buffer because it is a position within it.
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(voice, AL_GAIN, gain);
    alSourcef(voice, AL_SEC_OFFSET, static_cast<ALfloat>(offsetSeconds));
    alSourcePlay(voice);
}

void OpenAlAudioDevice::Pause(Voice voice) {
    Bind();
    if (voice) alSourcePause(voice);
}

void OpenAlAudioDevice::Stop(Voice voice) {
    Bind();
    if (!voice) return;
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, 0);  // lets the buffer of a destroyed clip go
}

void OpenAlAudioDevice::SetGain(Voice voice, float gain) {
    Bind();
    if (voice) alSourcef(voice, AL_GAIN, gain);
}

void OpenAlAudioDevice::SetLoop(Voice voice, bool loop) {
    Bind();
    if (voice) alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool OpenAlAudioDevice::IsSounding(Voice voice) const {
    Bind();
    if (voice == 0) return false;
    // Stays AL_STOPPED if the query fails, so an invalid voice counts as not sounding.
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenAlAudioDevice::SetMasterGain(float gain) {
    Bind();
    alListenerf(AL_GAIN, gain);
}

// A failed upload leaves no entry, so the next Play of the clip tries again and logs again. The
// caller must have bound the context.
std::uint32_t OpenAlAudioDevice::BufferOf(const AudioClip& clip) {
    if (auto it = buffers.find(clip.InstanceId()); it != buffers.end()) return it->second.id;
    const auto samples = clip.data();
    std::vector<std::int16_t> mixed;
    const std::int16_t* data = samples.data();
    std::size_t count = samples.size();
    ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    if (clip.channels() > 2) {
        // OpenAL plays mono and stereo buffers everywhere; more channels are mixed down.
        const auto channels = static_cast<std::size_t>(clip.channels());
        // Samples are interleaved, so 4800 samples in 6 channels give 800 mono frames. A frame of
        // 300, 100, 200, 0, 0, 0 sums to 600 and becomes 100; the average of 16-bit values fits 16
        // bits.
        mixed.resize(samples.size() / channels);
        for (std::size_t frame = 0; frame < mixed.size(); ++frame) {
            int sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += samples[frame * channels + c];
            mixed[frame] = static_cast<std::int16_t>(sum / static_cast<int>(channels));
        }
        data = mixed.data();
        count = mixed.size();
        format = AL_FORMAT_MONO16;
    }
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, static_cast<ALsizei>(count * sizeof(std::int16_t)), clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        Log::Warning("Audio: the clip \"" + clip.name() + "\" could not be handed to the output device");
        return 0;
    }
    buffers[clip.InstanceId()] = {clip.lifeRecord(), buffer};
    return buffer;
}

void OpenAlAudioDevice::ReleaseDeadBuffers() {
    for (auto it = buffers.begin(); it != buffers.end();) {
        const auto life = it->second.clip.lock();
        // A clip counts as dead when its life record is gone or marked destroyed.
        if (life && !life->destroyed) {
            ++it;
            continue;
        }
        // A buffer still attached to a voice cannot be deleted yet; the next call tries again.
        alGetError();
        alDeleteBuffers(1, &it->second.id);
        if (alGetError() == AL_NO_ERROR)
            it = buffers.erase(it);
        else
            ++it;
    }
}

}  // namespace Engine
