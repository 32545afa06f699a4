#pragma once
// IEvent: the event marker and the listener interface, one name for both as in the framework's
// contracts: an event type is a small default-constructible value type deriving from IEvent<>
// (the marker); a listener implements IEvent<T> (Execute(T)) for each event type it wants.
#include <type_traits>

namespace Corvane::Interface {

template <class T = void>
class IEvent;

/// The marker carried by every event type, listener interface and per-type entry.
template <>
class IEvent<void> {};

template <class T>
concept EventType =
    std::is_base_of_v<IEvent<>, T> && std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>;

/// A listener of events of type T.
template <class T>
class IEvent : public IEvent<> {
    static_assert(std::is_base_of_v<IEvent<>, T>, "an event type derives from IEvent<>");

public:
    virtual ~IEvent() = default;
    virtual void Execute(T message) = 0;
};

}  // namespace Corvane::Interface
