#pragma once
// Text: a UI text label.
#include <string>

#include "Platform/UI/Graphic.h"

namespace Engine {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
};

}  // namespace Engine
