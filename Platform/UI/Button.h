#pragma once
// Button: a UI button with its click event.
#include <corvane/platform/UI/Control.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

class Button : public Control {
public:
    UIEvent<> onClick;

    /// A user click: raises onClick when the button is interactable. Returns whether it did.
    bool Click() {
        if (!IsInteractable()) return false;
        onClick.Invoke();
        return true;
    }
};

}  // namespace Engine
