#pragma once
// PointerEventData: what a pointer or UI event carries to its listeners.
#include <corvane/platform/Math/Math.h>

namespace Engine {

struct PointerEventData {
    /// Screen position of the pointer, in pixels.
    Vector2 position{0.0f};
    /// Movement since the previous event of this pointer, in pixels (drags, scrolls).
    Vector2 delta{0.0f};
};

}  // namespace Engine
