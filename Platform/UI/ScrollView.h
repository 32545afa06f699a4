#pragma once
// ScrollView: a scrolling area. Its content rectangle moves under a fixed viewport; the content's
// anchored position is how far it has scrolled (its vertical part grows as the content moves up)
// and its size delta how large it is. Scrolling raises onValueChanged with the new position. A
// model only: input and drawing belong to the game's window.
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/UI/RectTransform.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

class ScrollView : public Behaviour {
public:
    Handle<RectTransform> content;
    UIEvent<Vector2> onValueChanged;

    /// Scrolls the content to `offset` units below its top (0: the top), raising onValueChanged.
    void ScrollTo(float offset) {
        auto* rect = content.get();
        if (!rect) return;
        rect->anchoredPosition.y = offset;
        onValueChanged.Invoke(rect->anchoredPosition);
    }
};

}  // namespace Engine
