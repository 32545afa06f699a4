#pragma once
// AudioDecoder: turns the bytes of an audio file (WAV, FLAC or Ogg Vorbis, as packed into a
// bundle) into 16-bit interleaved samples, reading them from memory through libsndfile. The
// bytes come from downloaded bundles, so they are treated as hostile: only those three
// containers are accepted (recognised by their first bytes before the library sees them), the
// channel count, rate and length are bounded, and the samples are read in chunks rather than
// allocated from what a header claims. Every failure is an AudioDecodeError with a clear reason.
// Thread-safe: decoding shares nothing, so it may run on a worker thread.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

class AudioDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DecodedAudio {
    int channels = 0;
    int frequency = 0;
    /// Frames × channels samples, interleaved.
    std::vector<std::int16_t> samples;
    /// "wav", "flac" or "ogg".
    std::string format;

    [[nodiscard]] std::int64_t frames() const {
        return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
    [[nodiscard]] double seconds() const { return frequency ? static_cast<double>(frames()) / frequency : 0.0; }
};

class AudioDecoder {
public:
    static constexpr int MaxChannels = 8;
    static constexpr int MaxFrequency = 384000;
    /// Ten minutes of 48 kHz stereo; longer clips are refused (music streams are not clips).
    static constexpr std::int64_t MaxSamples = 48000LL * 60 * 10 * 2;

    /// Throws AudioDecodeError when the bytes are not a complete clip of a supported format.
    static DecodedAudio Decode(std::span<const std::uint8_t> bytes);
};

}  // namespace Engine
