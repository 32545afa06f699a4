#pragma once
// Slider: a UI slider between a minimum and a maximum, with its value-change event.
#include <algorithm>

#include <corvane/platform/UI/Control.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

class Slider : public Control {
public:
    UIEvent<float> onValueChanged;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    /// Snap the value to whole numbers.
    bool wholeNumbers = false;

    [[nodiscard]] float value() const { return current; }
    /// Clamps into [minValue, maxValue] (rounded with wholeNumbers); raises onValueChanged when
    /// the stored value changed (and `notify`).
    void SetValue(float value, bool notify = true) {
        const float low = std::min(minValue, maxValue);
        const float high = std::max(minValue, maxValue);
        float next = std::clamp(value, low, high);
        if (wholeNumbers) next = static_cast<float>(static_cast<long long>(next + (next >= 0 ? 0.5f : -0.5f)));
        if (next == current) return;
        current = next;
        if (notify) onValueChanged.Invoke(current);
    }

private:
    float current = 0.0f;
};

}  // namespace Engine
