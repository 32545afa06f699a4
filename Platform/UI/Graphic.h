#pragma once
// Graphic: base of the UI elements that draw something (images, text labels), with their tint.
// Headless: nothing is drawn, the state is kept for programs, tests and the debugger.
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {

class Graphic : public Behaviour {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    /// Whether pointer events stop at this element.
    bool raycastTarget = true;
};

}  // namespace Engine
