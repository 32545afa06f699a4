#pragma once
// EventTrigger: a component that forwards pointer and UI events of its scene object to the
// entries registered per event kind. Entries run in the order they were appended.
#include <memory>
#include <vector>

#include "Platform/Behaviour.h"
#include "Platform/UI/PointerEventData.h"
#include "Platform/UI/UIEvent.h"

namespace Engine {

enum class EventTriggerType {
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    Drag,
    Drop,
    Scroll,
    UpdateSelected,
    Select,
    Deselect,
    Move,
    InitializePotentialDrag,
    BeginDrag,
    EndDrag,
    Submit,
    Cancel,
};

class EventTrigger : public Behaviour {
public:
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<const PointerEventData&> callback;
    };

    /// Owned entries; append with std::make_unique<Entry>().
    std::vector<std::unique_ptr<Entry>> triggers;

    /// Delivers one event: every entry of that kind runs, in order, while the trigger is active
    /// and enabled. Returns how many entries ran.
    int Raise(EventTriggerType type, const PointerEventData& data) const {
        if (!isActiveAndEnabled() || IsDestroyed()) return 0;
        int ran = 0;
        // By index: a listener may append entries (they first run for the next event).
        const std::size_t count = triggers.size();
        for (std::size_t i = 0; i < count && i < triggers.size(); ++i) {
            const Entry* entry = triggers[i].get();
            if (entry && entry->eventID == type) {
                entry->callback.Invoke(data);
                ++ran;
            }
        }
        return ran;
    }
};

}  // namespace Engine
