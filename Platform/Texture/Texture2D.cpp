/*
 * Checks sizes on the way into the pixel grid, so the stored colours number exactly width times
 * height.
 */
#include <corvane/platform/Texture/Texture2D.h>

#include <string>

namespace Engine {

Texture2D::Texture2D(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("Texture size must be positive: " + std::to_string(width) + "x" +
                                    std::to_string(height));
    // Each side is widened before multiplying: 50000 x 50000 would overflow a 32-bit int.
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

void Texture2D::SetPixels32(std::vector<Color32> pixels) {
    if (pixels.size() != pixels_.size())
        throw std::invalid_argument("Texture expects " + std::to_string(pixels_.size()) + " pixels, got " +
                                    std::to_string(pixels.size()));
    pixels_ = std::move(pixels);
}

}  // namespace Engine
