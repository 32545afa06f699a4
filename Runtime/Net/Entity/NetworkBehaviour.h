#pragma once
// NetworkBehaviour: a behaviour of a network object, as far as references on the wire need it.
// The networked-object layer derives from it and adds remote calls and synchronised state.
#include <cstdint>

#include "Net/Entity/NetworkObject.h"

namespace Corvane::Net {

class NetworkBehaviour {
public:
    virtual ~NetworkBehaviour() = default;

    /// Index of this behaviour in its object's `entities`.
    std::uint8_t serialId = 0;
    /// The network object this behaviour belongs to (not owned), set by the object's creation step.
    NetworkObject* object = nullptr;

    [[nodiscard]] std::uint32_t objectId() const { return object ? object->objectId : 0; }
};

}  // namespace Corvane::Net
