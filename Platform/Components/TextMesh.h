#pragma once
// TextMesh: text shown in the 3D scene (not on a canvas), with its size and spacing. Headless.
#include <string>

#include <corvane/platform/Component.h>

namespace Engine {

class TextMesh : public Component {
public:
    std::string text;
    float offsetZ = 0.0f;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    int fontSize = 0;
};

}  // namespace Engine
