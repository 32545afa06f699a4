#pragma once
// PersistentListener: a listener stored with a UI event as content data (not code): a target
// object and the name of a reflected method on it, called by name with the event's arguments.
// The event holds a handle to the target; a destroyed target is skipped.
#include <any>
#include <span>
#include <string>

#include <corvane/platform/Handle.h>

namespace Engine {

struct PersistentListener {
    Handle<Object> target;
    std::string methodName;

    /// Calls the method on the target through the reflection registry; false when the target is
    /// gone, unregistered, has no such method or takes other arguments.
    bool Invoke(std::span<const std::any> args) const;
};

}  // namespace Engine
