/*
 * Builds clips from encoded bytes or from ready samples; both routes end in Create, which hands
 * construction to the data-object store.
 */
#include <corvane/platform/Audio/AudioClip.h>

#include <utility>

namespace Engine {

AudioClip::AudioClip(std::string name, DecodedAudio decoded) : audio(std::move(decoded)) { SetName(std::move(name)); }

AudioClip* AudioClip::Decode(std::string name, std::span<const std::uint8_t> bytes) {
    DecodedAudio decoded;
    // Decoding finishes before Create is called, so a failed decode leaves no clip behind.
    try {
        decoded = AudioDecoder::Decode(bytes);
    } catch (const AudioDecodeError& e) {
        throw AudioDecodeError("audio clip \"" + name + "\": " + e.what());
    }
    return Create(std::move(name), std::move(decoded));
}

AudioClip* AudioClip::Create(std::string name, DecodedAudio decoded) {
    return DataObject::Create<AudioClip>(std::move(name), std::move(decoded));
}

}  // namespace Engine
