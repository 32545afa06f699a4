/*
 * Decodes in-memory audio by handing libsndfile a set of callbacks that present a byte span as a
 * file. Decode matches the leading bytes, opens the span through the callbacks, checks the
 * detected format and the header's numbers against the limits, then reads chunks until one comes
 * back short. Errors and missing frames are looked for only after that loop.
 */
#include <corvane/platform/Audio/AudioDecoder.h>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Engine {
namespace {

// The bytes being read and the read position: the user data of libsndfile's virtual I/O.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// A target before the start is refused and the position kept; one past the end is clamped. With
// 100 bytes, SEEK_END and -8 gives 92, while SEEK_END and 5 gives 100.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file.bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = file.position + offset;
    if (whence == SEEK_END) target = size + offset;
    if (target < 0) return -1;
    file.position = std::min(target, size);
    return file.position;
}

sf_count_t Read(void* to, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file.bytes.size());
    // Seek and Read keep the position within the span, so a read at the end copies nothing and
    // returns 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file.position));
    if (n > 0) std::memcpy(to, file.bytes.data() + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}

// Fills the write slot of the callback table; the sound is opened with SFM_READ and the span is
// const.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* magic) {
    const std::size_t n = std::strlen(magic);
    // The size test must come first, as it keeps memcmp inside the span: "WAVE" at 8 needs 12
    // bytes.
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

/// The container named by the first bytes, or null for anything else.
const char* Container(std::span<const std::uint8_t> bytes) {
    if ((StartsWith(bytes, 0, "RIFF") || StartsWith(bytes, 0, "RIFX")) && StartsWith(bytes, 8, "WAVE")) return "wav";
    if (StartsWith(bytes, 0, "fLaC")) return "flac";
    if (StartsWith(bytes, 0, "OggS")) return "ogg";
    return nullptr;
}

bool Accepted(const char* container, int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    const int minor = format & SF_FORMAT_SUBMASK;
    if (std::strcmp(container, "wav") == 0) return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    if (std::strcmp(container, "flac") == 0) return major == SF_FORMAT_FLAC;
    // Ogg can carry other codecs, such as Opus, so the subtype is checked here as well as the
    // container.
    return major == SF_FORMAT_OGG && minor == SF_FORMAT_VORBIS;
}

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

DecodedAudio AudioDecoder::Decode(std::span<const std::uint8_t> bytes) {
    const char* container = Container(bytes);
    if (!container) throw AudioDecodeError("not a WAV, FLAC or Ogg Vorbis file");

    // Declared before the sound handle, so it is destroyed after it: the library holds a pointer
    // to it until sf_close.
    MemoryFile file{bytes, 0};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, CloseFile> sound(sf_open_virtual(&io, SFM_READ, &info, &file));
    if (!sound) throw AudioDecodeError(std::string("damaged or unsupported ") + container + " file");
    if (!Accepted(container, info.format))
        throw AudioDecodeError(std::string("unsupported ") + container + " encoding");
    if (info.channels < 1 || info.channels > MaxChannels)
        throw AudioDecodeError("unsupported channel count " + std::to_string(info.channels));
    if (info.samplerate < 1 || info.samplerate > MaxFrequency)
        throw AudioDecodeError("unsupported sample rate " + std::to_string(info.samplerate));
    // Dividing the limit avoids overflow from multiplying a huge header value. For stereo,
    // 57,600,000 samples allow 28,800,000 frames.
    if (info.frames > 0 && info.frames > MaxSamples / info.channels)
        throw AudioDecodeError("clip too long (" + std::to_string(info.frames) + " frames)");

    DecodedAudio decoded;
    decoded.channels = info.channels;
    decoded.frequency = info.samplerate;
    decoded.format = container;
    constexpr sf_count_t chunkFrames = 4096;
    for (;;) {
        const std::size_t at = decoded.samples.size();
        // Bounds the growth by what was really decoded, whatever frame count the header gives.
        if (static_cast<std::int64_t>(at) >= MaxSamples) throw AudioDecodeError("clip too long");
        decoded.samples.resize(at + static_cast<std::size_t>(chunkFrames * info.channels));
        const sf_count_t got = sf_readf_short(sound.get(), decoded.samples.data() + at, chunkFrames);
        // Cuts the chunk back to the frames delivered, with a negative count taken as zero: 1,000
        // stereo frames keep 2,000 samples.
        decoded.samples.resize(at + static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels));
        if (got < chunkFrames) break;
    }
    // A short read can mean either the end or a failure; only the error state tells them apart.
    if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
        throw AudioDecodeError(std::string("damaged ") + container + " file: " + sf_strerror(sound.get()));
    if (decoded.samples.empty()) throw AudioDecodeError(std::string("no audio in the ") + container + " file");
    // SF_COUNT_MAX is libsndfile's mark for an unknown length, so there is no total to compare
    // with.
    if (info.frames > 0 && info.frames != SF_COUNT_MAX && decoded.frames() < info.frames)
        throw AudioDecodeError(std::string("truncated ") + container + " file: " + std::to_string(decoded.frames()) +
                               " of " + std::to_string(info.frames) + " frames");
    return decoded;
}

}  // namespace Engine
