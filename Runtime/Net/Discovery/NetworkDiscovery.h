#pragma once
// NetworkDiscovery: finding servers on the local network. This header holds the two messages
// of the exchange; their full names are nested ("Corvane.Net.NetworkDiscovery+ServerRequest").
#include <cstdint>
#include <optional>
#include <string>

#include "Net/Helper/Uri.h"
#include "Net/Message/Message.h"

namespace Corvane::Net {

class NetworkDiscovery {
public:
    /// Broadcast by a client looking for servers.
    struct ServerRequest : Message {
        CORVANE_NET_MESSAGE("Corvane.Net.NetworkDiscovery+ServerRequest")
    };

    /// A server's answer: where to connect and who it is.
    struct ServerResponse : Message {
        CORVANE_NET_MESSAGE("Corvane.Net.NetworkDiscovery+ServerResponse", uri, serverId)
        std::optional<Uri> uri;
        std::int64_t serverId = 0;
        /// Where the answer came from; filled in by the receiver, never sent.
        std::string endPoint;
    };
};

}  // namespace Corvane::Net
