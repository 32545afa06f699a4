#pragma once
// NetworkUtils: the lookup from object id to network object that the reference codecs decode
// against. The network runtime installs the real lookup (server spawns while the server runs,
// else the client's); until then every id resolves to none.
#include <cstdint>

#include "Net/Entity/NetworkObject.h"

namespace Corvane::Net {

class NetworkUtils {
public:
    using Lookup = NetworkObject* (*)(std::uint32_t objectId);

    /// The network object with `objectId`, or none.
    static NetworkObject* GetNetworkObject(std::uint32_t objectId) {
        return lookup_ && objectId != 0 ? lookup_(objectId) : nullptr;
    }
    /// Installs the lookup (nullptr: none resolves). Main thread, before networking starts.
    static void SetLookup(Lookup lookup) { lookup_ = lookup; }

private:
    static inline Lookup lookup_ = nullptr;
};

}  // namespace Corvane::Net
