#pragma once
// Toggle: a UI on/off switch with its value-change event.
#include <corvane/platform/UI/Control.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

class Toggle : public Control {
public:
    UIEvent<bool> onValueChanged;

    [[nodiscard]] bool isOn() const { return on; }
    /// Sets the value; raises onValueChanged with the new value when it changed (and `notify`).
    void SetIsOn(bool value, bool notify = true) {
        if (on == value) return;
        on = value;
        if (notify) onValueChanged.Invoke(on);
    }
    /// A user tap: flips the value when the toggle is interactable. Returns whether it did.
    bool Tap() {
        if (!IsInteractable()) return false;
        SetIsOn(!on);
        return true;
    }

private:
    bool on = false;
};

}  // namespace Engine
