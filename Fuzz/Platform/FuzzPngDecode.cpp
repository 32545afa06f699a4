// Feeds arbitrary bytes, behind the PNG signature, to the PNG decoder. It must refuse them or
// give an image whose pixels match its size, within the decoder's limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <corvane/platform/Gui/Png.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> bytes(signature, signature + sizeof signature);
    // Inputs that already start with the signature are taken as they are.
    if (size >= sizeof signature && std::equal(signature, signature + sizeof signature, data)) bytes.clear();
    bytes.insert(bytes.end(), data, data + size);
    const auto image = Engine::Png::Decode(bytes);
    if (!image) return 0;
    if (image->width <= 0 || image->height <= 0) std::abort();
    const auto pixels = static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height);
    if (pixels > Engine::Png::MaxPixels || image->rgba.size() != pixels * 4) std::abort();
    // What decodes encodes again and reads back the same.
    const auto again = Engine::Png::Encode(*image);
    if (!again) std::abort();
    const auto back = Engine::Png::Decode(*again);
    if (!back || back->rgba != image->rgba) std::abort();
    return 0;
}
