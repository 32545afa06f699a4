#pragma once
// NetworkClient: the server's connection to one client (client id 0 is the host's own local
// client). The transport reaches it through two hooks the transport adapter installs.
#include <cstdint>
#include <functional>

#include "Net/Connection/NetworkPeer.h"

namespace Corvane::Net {

class NetworkClient final : public NetworkPeer {
public:
    using TransportSend = std::function<void(std::int32_t clientId, ArraySegment segment, Channel channel)>;
    using TransportDisconnect = std::function<void(std::int32_t clientId)>;

    explicit NetworkClient(std::int32_t clientId) : clientId(clientId) {}

    /// The transport's id of this client; 0 for the host's local client.
    std::int32_t clientId;

    using NetworkPeer::Send;
    void Send(ArraySegment segment, Channel channel) override { SendToTransport(segment, channel); }
    void SendToTransport(ArraySegment segment, Channel channel) override {
        if (transportSend) transportSend(clientId, segment, channel);
    }
    /// Not ready any more, then the transport drops the client. The connection stays known
    /// until the transport reports the disconnect.
    void Disconnect() override {
        isReady = false;
        if (transportDisconnect) transportDisconnect(clientId);
    }

    /// Installed by the transport adapter (main thread, before networking starts).
    static inline TransportSend transportSend;
    static inline TransportDisconnect transportDisconnect;
};

}  // namespace Corvane::Net
