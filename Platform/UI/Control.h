#pragma once
// Control: base of the UI elements a user acts on (buttons, toggles). A control reacts only
// while it is interactable and active and enabled.
#include <corvane/platform/Behaviour.h>

namespace Engine {

class Control : public Behaviour {
public:
    bool interactable = true;
    /// Whether user input reaches this element now.
    [[nodiscard]] bool IsInteractable() const { return interactable && enabledAndActive() && !IsDestroyed(); }
};

}  // namespace Engine
