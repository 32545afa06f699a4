// Feeds arbitrary bytes to the audio clip decoder, as a downloaded bundle's audio entry can. It
// must either refuse them with AudioDecodeError or give a clip within its bounds. The first
// byte picks a container header put in front, so that the library's parsers get exercised
// rather than only the format check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <corvane/platform/Audio/AudioDecoder.h>

using Engine::AudioDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const prefixes[] = {"", "RIFF\x24\x08\x00\x00WAVE", "fLaC", "OggS"};
    const char* prefix = prefixes[data[0] % 4];
    std::vector<std::uint8_t> bytes(prefix, prefix + std::strlen(prefix));
    bytes.insert(bytes.end(), data + 1, data + size);
    try {
        const auto decoded = AudioDecoder::Decode(bytes);
        if (decoded.channels < 1 || decoded.channels > AudioDecoder::MaxChannels) std::abort();
        if (decoded.frequency < 1 || decoded.frequency > AudioDecoder::MaxFrequency) std::abort();
        if (decoded.samples.empty() || decoded.samples.size() % static_cast<std::size_t>(decoded.channels) != 0)
            std::abort();
        if (static_cast<std::int64_t>(decoded.samples.size()) > AudioDecoder::MaxSamples) std::abort();
    } catch (const Engine::AudioDecodeError&) {
    }
    return 0;
}
