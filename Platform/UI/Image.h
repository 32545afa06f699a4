#pragma once
// Image: a UI image. `fillAmount` (0..1) is what loading bars tween; `sprite` names the picture.
#include <algorithm>
#include <string>

#include <corvane/platform/UI/Graphic.h>

namespace Engine {

class Image : public Graphic {
public:
    [[nodiscard]] float fillAmount() const { return fill; }
    /// Clamped to 0..1.
    void SetFillAmount(float value) { fill = std::clamp(value, 0.0f, 1.0f); }

    std::string sprite;
    /// Whether the centre of a sliced image is drawn.
    bool fillCenter = true;

private:
    float fill = 1.0f;
};

}  // namespace Engine
