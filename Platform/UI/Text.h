#pragma once
// Text: a UI text label. Its text may carry colour markup (the log helpers write it).
#include <string>

#include <corvane/platform/Reflection/Enum.h>
#include <corvane/platform/UI/Graphic.h>

namespace Engine {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
ENGINE_ENUM(FontStyle, Normal, Bold, Italic, BoldAndItalic)

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    /// Whether colour markup in the text is interpreted (else shown as typed).
    bool supportRichText = true;
};

}  // namespace Engine
