#pragma once
// EventTrigger: a component that forwards pointer and UI events of its scene object to the
// entries registered per event kind. Entries run in the order they were appended.
#include <memory>
#include <vector>

#include <corvane/platform/Behaviour.h>
#include <corvane/platform/UI/PointerEventData.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

/// The pointer and UI event kinds an event trigger forwards.
enum class UIEventKind {
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    BeginDrag,
    Drag,
    EndDrag,
    Drop,
    Scroll,
    Select,
    Deselect,
    Submit,
    Cancel,
};

class EventTrigger : public Behaviour {
public:
    struct Entry {
        UIEventKind eventType = UIEventKind::PointerClick;
        UIEvent<const PointerEventData&> action;
    };

    /// Owned entries; append with std::make_unique<Entry>().
    std::vector<std::unique_ptr<Entry>> entries;

    /// Delivers one event: every entry of that kind runs, in order, while the trigger is active
    /// and enabled. Returns how many entries ran.
    int Raise(UIEventKind type, const PointerEventData& data) const {
        if (!enabledAndActive() || IsDestroyed()) return 0;
        int ran = 0;
        // By index: a listener may append entries (they first run for the next event).
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
            const Entry* entry = entries[i].get();
            if (entry && entry->eventType == type) {
                entry->action.Invoke(data);
                ++ran;
            }
        }
        return ran;
    }
};

}  // namespace Engine
