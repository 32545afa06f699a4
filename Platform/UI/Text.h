#pragma once
// Text: a UI text label. Its text may carry colour markup (the log helpers write it).
#include <string>

#include "Platform/UI/Graphic.h"

namespace Engine {

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
};

}  // namespace Engine
