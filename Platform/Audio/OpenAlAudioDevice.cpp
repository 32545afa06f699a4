/*
 * Plays clips through OpenAL sources and caches one uploaded buffer per clip instance id. Open
 * routes the libraries' messages into collectors before it touches the device, then forwards them
 * to the log. OpenAL calls act on the current context, so each voice method calls Bind first. Play
 * frees buffers of dead clips, gets or uploads the clip's buffer and restarts the source with it;
 * voice 0 means no voice and is ignored throughout.
 */
#include <corvane/platform/Audio/OpenAlAudioDevice.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Log.h>

namespace Engine {

namespace {

// The sound libraries write their messages to the terminal (ALSA through its error handler,
// OpenAL Soft to its log file, stderr by default). A machine without a sound card would show a
// screenful on every run, so both are collected while a device opens and go into our log as one
// information line.
std::mutex& CollectedLock() {
    // A function-local static is built on first use, so the handler can use it whenever the
    // library calls.
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& Collected() {
    static std::vector<std::string> lines;
    return lines;
}

// Has the C variadic signature the ALSA handler needs. Text beyond 511 characters is cut off by
// vsnprintf, and a null function name becomes an empty one.
void AlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    (void)file;
    (void)line;
    const std::lock_guard<std::mutex> hold(CollectedLock());
    Collected().push_back(std::string("ALSA ") + (function ? function : "") + ": " + text);
    (void)error;
}

// OpenAL Soft's log goes to an anonymous in-memory file that is read after each opening. A user
// who set ALSOFT_LOGFILE or ALSOFT_LOGLEVEL keeps what they asked for.
int OpenAlLogFile() {
    // Runs once, and has to run before OpenAL Soft reads its environment. The result is -1 when
    // the user has set either variable or the memory file cannot be made; ForwardLibraryMessages
    // then skips this source.
    static const int fd = [] {
        if (std::getenv("ALSOFT_LOGFILE") || std::getenv("ALSOFT_LOGLEVEL")) return -1;
        const int memory = ::memfd_create("openal-log", MFD_CLOEXEC);
        if (memory < 0) return -1;
        ::setenv("ALSOFT_LOGFILE", ("/proc/self/fd/" + std::to_string(memory)).c_str(), 1);
        // The descriptor stays open for the life of the process, because the path in the variable
        // refers to it by number.
        return memory;
    }();
    return fd;
}

void RouteLibraryMessages() {
    // The static initialiser makes the routing happen once, however many devices are opened.
    static const bool routed = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        // The ALSA library OpenAL Soft loads; found by name so that the build needs no ALSA headers.
        if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
                set(&AlsaMessage);
        (void)OpenAlLogFile();
        return true;
    }();
    (void)routed;
}

void ForwardLibraryMessages() {
    // Kept between calls, so each opening forwards only what was written since the last one. pread
    // takes this offset explicitly and leaves the file's own position alone.
    static off_t readUpTo = 0;
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> hold(CollectedLock());
        // Swapping empties the shared list and keeps the lock short; the joining and logging run
        // without it.
        lines.swap(Collected());
    }
    if (const int fd = OpenAlLogFile(); fd >= 0) {
        std::string text;
        char chunk[1024];
        for (ssize_t got; (got = ::pread(fd, chunk, sizeof chunk, readUpTo)) > 0; readUpTo += got)
            text.append(chunk, static_cast<std::size_t>(got));
        std::size_t start = 0;
        // Splits at newlines and skips empty lines: "a\n\nb\n" adds two entries, for a and b.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            if (end > start) lines.push_back("OpenAL " + text.substr(start, end - start));
    }
    if (lines.empty()) return;
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : "; ") + line;
    Log::Info("audio: the sound libraries said: " + joined);
}

}  // namespace

std::shared_ptr<OpenAlAudioDevice> OpenAlAudioDevice::Open() {
    RouteLibraryMessages();
    ALCdevice* device = alcOpenDevice(nullptr);
    // Comes before the null check, so the libraries' reasons are logged when opening fails too.
    ForwardLibraryMessages();
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // On failure the context, if there is one, is destroyed before its device is closed; OpenAL
    // does not close a device that still has contexts.
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<OpenAlAudioDevice>(new OpenAlAudioDevice(device, context, name ? name : "OpenAL"));
}

OpenAlAudioDevice::OpenAlAudioDevice(ALCdevice* device, ALCcontext* context, std::string name)
    : device(device), context(context), deviceName(std::move(name)) {}

OpenAlAudioDevice::~OpenAlAudioDevice() {
    // Deleting buffers needs this context to be current. It is then released before being
    // destroyed, and the device is closed last. Another open device gets its own context back
    // through its next Bind.
    alcMakeContextCurrent(context);
    for (const auto& [id, buffer] : buffers) alDeleteBuffers(1, &buffer.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void OpenAlAudioDevice::Bind() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
}

AudioDevice::Voice OpenAlAudioDevice::CreateVoice() {
    Bind();
    // Clears an error left by an earlier call, so the check below speaks only of alGenSources.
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

// Starts the voice afresh at the given offset; AudioPlayback uses it for new clips, seeks and
// resuming alike.
void OpenAlAudioDevice::Play(Voice voice, const AudioClip& clip, double offsetSeconds, bool loop, float gain) {
    Bind();
    if (voice == 0) return;
    ReleaseDeadBuffers();
    const std::uint32_t buffer = BufferOf(clip);
    if (buffer == 0) return;
    // OpenAL refuses a new buffer on a playing or paused source, so the voice is stopped first.
    // The offset refers to the attached buffer and therefore follows it; set before alSourcePlay,
    // it decides where the sound begins.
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
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenAlAudioDevice::SetMasterGain(float gain) {
    Bind();
    // The listener's gain multiplies each source's own: a master of 0.5 and a voice at 0.8 give
    // 0.4.
    alListenerf(AL_GAIN, gain);
}

// The samples are 16-bit and interleaved. Mono and stereo are uploaded as they are, while other
// layouts above two channels go through the mixed copy.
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
        mixed.resize(samples.size() / channels);
        for (std::size_t frame = 0; frame < mixed.size(); ++frame) {
            // Summed as int because several channels overflow 16 bits: six at 32767 give 196602,
            // and dividing by 6 brings back 32767. With six channels, frame 2 averages samples 12
            // to 17.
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
        // A failed upload is not cached, so the next Play of this clip tries again.
        alDeleteBuffers(1, &buffer);
        Log::Warning("Audio: the clip \"" + clip.name() + "\" could not be handed to the output device");
        return 0;
    }
    // alBufferData has copied the samples, so the mixed copy may go. The weak reference lets the
    // cache notice the clip's end without prolonging its life record.
    buffers[clip.InstanceId()] = {clip.lifeRecord(), buffer};
    return buffer;
}

void OpenAlAudioDevice::ReleaseDeadBuffers() {
    for (auto it = buffers.begin(); it != buffers.end();) {
        // A clip counts as dead when its record is gone or is marked destroyed, since others may
        // still hold the record.
        const auto life = it->second.clip.lock();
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
