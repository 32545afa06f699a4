#pragma once
// PNG encoding and decoding of 8-bit RGBA images (libpng), for screenshots and their tests.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Png {

struct Image {
    int width = 0;
    int height = 0;
    /// RGBA rows from the top.
    std::vector<std::uint8_t> rgba;
};

/// The largest image Decode accepts, in pixels (an 8K screen is 33 million).
inline constexpr std::uint64_t MaxPixels = 40'000'000;

/// The PNG file bytes of an image; nullopt (and `error` set) when the image is malformed.
std::optional<std::vector<std::uint8_t>> Encode(const Image& image, std::string* error = nullptr);
/// The image of a PNG file's bytes, converted to RGBA; nullopt (and `error` set) when they are
/// not a readable PNG.
std::optional<Image> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

}  // namespace Engine::Png
