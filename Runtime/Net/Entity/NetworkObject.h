#pragma once
// NetworkObject: the networked identity of a scene object, as far as references on the wire need
// it: its id and its behaviours indexed by serialId. The networked-object layer derives from it
// and fills in spawning, ownership and state.
#include <cstdint>
#include <vector>

namespace Corvane::Net {

class NetworkBehaviour;

class NetworkObject {
public:
    virtual ~NetworkObject() = default;

    /// Handed out by the server from 1; 0 means not spawned.
    std::uint32_t objectId = 0;
    /// The object's behaviours; a behaviour's index is its serialId. Not owned (the behaviours
    /// are components of the same scene object).
    std::vector<NetworkBehaviour*> entities;

    /// The behaviour at `serialId`, or none.
    [[nodiscard]] NetworkBehaviour* GetEntity(std::uint8_t serialId) const {
        return serialId < entities.size() ? entities[serialId] : nullptr;
    }
};

}  // namespace Corvane::Net
