#pragma once
// AddListener: a pointer or UI event listener on a UI element, through the event-trigger
// component of its scene object (added when there is none). Each call appends one entry.
#include <memory>
#include <utility>

#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/EventTrigger.h>

namespace Corvane {

/// Returns the entry added, or null when `element` is null or destroyed.
inline Engine::EventTrigger::Entry* AddListener(Engine::Component* element, Engine::UIEventKind eventType,
                                                Engine::Delegate<const Engine::PointerEventData&> callback) {
    if (!Engine::Object::IsAlive(element) || !element->sceneObject()) return nullptr;
    Engine::SceneObject& go = *element->sceneObject();
    auto* trigger = go.GetComponent<Engine::EventTrigger>();
    if (!trigger) trigger = go.AddComponent<Engine::EventTrigger>();
    auto entry = std::make_unique<Engine::EventTrigger::Entry>();
    entry->eventType = eventType;
    entry->action.AddListener(std::move(callback));
    trigger->entries.push_back(std::move(entry));
    return trigger->entries.back().get();
}

}  // namespace Corvane
