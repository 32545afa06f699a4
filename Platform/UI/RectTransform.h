#pragma once
// RectTransform: the transform of a UI element: besides position, rotation and scale, where it
// sits relative to its anchors (anchoredPosition) and how much bigger it is than the area between
// them (sizeDelta). Create such objects with SceneObject::CreateWith<RectTransform>.
#include <corvane/platform/Math/Math.h>
#include <corvane/platform/Transform.h>

namespace Engine {

class RectTransform : public Transform {
public:
    Vector2 anchoredPosition{0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 anchorMin{0.5f};
    Vector2 anchorMax{0.5f};
    Vector2 pivot{0.5f};
};

}  // namespace Engine
