#pragma once
// A 2D texture: a width x height grid of 32-bit colours kept on the CPU side. Apply() stands for
// the upload to the graphics device; it only counts uploads here, so tests can see that one ran.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <corvane/platform/Math/Math.h>

namespace Engine {

class Texture2D {
public:
    /// Sizes must be positive; the pixels start transparent black.
    Texture2D(int width, int height);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    /// Row by row from the bottom-left corner; a copy, as the engine reads pixels back from the device.
    [[nodiscard]] std::vector<Color32> GetPixels32() const { return pixels_; }
    /// Needs exactly width x height colours; throws std::invalid_argument otherwise.
    void SetPixels32(std::vector<Color32> pixels);
    void Apply() { ++uploads_; }
    [[nodiscard]] int uploads() const { return uploads_; }

private:
    int width_;
    int height_;
    std::vector<Color32> pixels_;
    int uploads_ = 0;
};

}  // namespace Engine
