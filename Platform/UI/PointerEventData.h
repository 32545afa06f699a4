#pragma once
// PointerEventData: what a pointer or UI event carries to its listeners.
#include "Platform/Math/Math.h"

namespace Engine {

enum class PointerButton { Left, Right, Middle };

struct PointerEventData {
    Vector2 position{0.0f};
    Vector2 delta{0.0f};
    PointerButton button = PointerButton::Left;
    int clickCount = 0;
};

}  // namespace Engine
