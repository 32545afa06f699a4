#pragma once
// AudioClip: a decoded sound: 16-bit interleaved samples with their channel count and rate.
// Clips are engine data objects owned by the data-object store (until destroyed or the platform
// is reset); audio sources keep handles to them. Output devices keep their own copy of the
// samples (an OpenAL buffer) per clip while it lives.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <corvane/platform/Audio/AudioDecoder.h>
#include <corvane/platform/DataObject.h>

namespace Engine {

class AudioClip final : public DataObject {
public:
    AudioClip(std::string name, DecodedAudio decoded);

    /// Decodes the bytes of a WAV, FLAC or Ogg Vorbis file into a new clip called `name`;
    /// throws AudioDecodeError (naming the clip) when they are not one.
    static AudioClip* Decode(std::string name, std::span<const std::uint8_t> bytes);
    /// A clip from decoded samples (decoded off the main thread, for instance).
    static AudioClip* Create(std::string name, DecodedAudio decoded);

    [[nodiscard]] int channels() const { return audio.channels; }
    [[nodiscard]] int frequency() const { return audio.frequency; }
    /// Sample frames (one sample per channel each).
    [[nodiscard]] std::int64_t samples() const { return audio.frames(); }
    /// Seconds.
    [[nodiscard]] float length() const { return static_cast<float>(audio.seconds()); }
    [[nodiscard]] double lengthAsDouble() const { return audio.seconds(); }
    [[nodiscard]] std::span<const std::int16_t> data() const { return audio.samples; }

private:
    DecodedAudio audio;
};

}  // namespace Engine
