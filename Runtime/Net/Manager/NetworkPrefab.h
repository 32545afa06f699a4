#pragma once
// NetworkPrefab: the "NetworkManager" scene object built in code, as the network manager
// template would give it: one object carrying a NetworkTransport and the NetworkManager that
// references it. `configure` sets the fields before the components are created (the transport
// reads its tuning then, the manager fills its sub-managers). The framework must be booted.
// The scene owns the object; it survives scene changes.
#include <functional>

#include "Net/Manager/NetworkManager.h"
#include "Net/Transport/NetworkTransport.h"

namespace Corvane::Net {

struct NetworkPrefab {
    using Configure = std::function<void(NetworkManager& manager, NetworkTransport& transport)>;

    static NetworkManager* Build(const Configure& configure = {});
};

}  // namespace Corvane::Net
