#pragma once
// Canvas: the root of a tree of UI elements. Its children are drawn in order on top of the
// scene; sortingOrder orders several canvases. A model only: the game's window draws it.
#include <corvane/platform/Behaviour.h>

namespace Engine {

class Canvas : public Behaviour {
public:
    int sortingOrder = 0;
};

}  // namespace Engine
