#pragma once
// Transport: the one way the network runtime reaches the network. The runtime hands it finished
// batches and gets whole batches back through the six callback lists. One half serves the
// client manager, the other the server manager; both may run at once (a host that listens).
// A behaviour on the network manager's scene object; the network manager references it.
//
// What the managers rely on: callbacks run on the main thread, normally inside the early-update
// calls; a disconnect callback may also come from inside the call that ended the connection;
// OnClientConnected and the receive callbacks never come from inside ClientConnect or
// StartServer; each connection's end is reported exactly once; a received segment is one batch
// exactly as sent and is valid only during the callback. Client id 0 is never reported.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/wire/Uri.h>
#include <corvane/net/wire/ArraySegment.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/CallbackList.h>

namespace Corvane::Net {

class Transport : public Engine::Behaviour {
public:
    /// Batches and their bytes through one half, both directions.
    struct Traffic {
        std::uint64_t batchesIn = 0;
        std::uint64_t batchesOut = 0;
        std::uint64_t bytesIn = 0;
        std::uint64_t bytesOut = 0;
    };

    /// Where a client connects when no address is given.
    std::string address = NetworkConst::DefaultAddress;
    /// The port a server listens on and a client connects to.
    std::uint16_t port = NetworkConst::DefaultPort;
    /// The address the server binds; empty: every address, IPv4 and IPv6.
    std::string bindAddress;
    /// Most clients the server accepts at one time; the server manager sets it from its context
    /// before each start.
    std::uint32_t maxConnections = 100;

    Engine::CallbackList<> OnClientConnected;
    Engine::CallbackList<> OnClientDisconnected;
    Engine::CallbackList<ArraySegment, Channel> OnClientReceive;
    Engine::CallbackList<std::int32_t> OnServerConnected;
    Engine::CallbackList<std::int32_t> OnServerDisconnected;
    Engine::CallbackList<std::int32_t, ArraySegment, Channel> OnServerReceive;

    /// No uri: `address`:`port`; a uri without its own port: its host with `port`.
    virtual void ClientConnect(const std::optional<Uri>& uri) = 0;
    /// The segment is only valid during the call.
    virtual void ClientSend(ArraySegment segment, Channel channel) = 0;
    virtual void ClientDisconnect() = 0;
    virtual void StartServer() = 0;
    virtual void ServerSend(std::int32_t clientId, ArraySegment segment, Channel channel) = 0;
    /// Unknown ids (0 among them) are ignored.
    virtual void ServerDisconnect(std::int32_t clientId) = 0;
    /// Bytes handed over for a client and not yet acknowledged by it (0 when not known).
    virtual std::size_t ServerQueuedBytes(std::int32_t clientId) {
        (void)clientId;
        return 0;
    }
    /// Drops a client that cannot keep up with what is sent to it; the end is reported with
    /// that reason where the transport has one.
    virtual void ServerDisconnectQueueFull(std::int32_t clientId) { ServerDisconnect(clientId); }
    virtual Uri GetServerUri() = 0;
    /// Stops accepting clients and drops every one of them.
    virtual void StopServer() = 0;
    /// Largest batch one send on `channel` can carry.
    virtual std::int32_t GetMaxPacketSize(Channel channel) = 0;
    /// The size at which a connection's batcher closes a batch.
    virtual std::int32_t UnreliableSize() = 0;
    virtual void ClientEarlyUpdate() = 0;
    virtual void ClientAfterUpdate() = 0;
    virtual void ServerEarlyUpdate() = 0;
    virtual void ServerAfterUpdate() = 0;

    /// The port the server is bound to while listening (differs from `port` when that is 0); 0
    /// while it is not or when the transport cannot tell.
    [[nodiscard]] virtual std::uint16_t boundPort() const { return 0; }
    /// What each half has moved (zeros when the transport does not count).
    [[nodiscard]] virtual const Traffic& clientTraffic() const { return NoTraffic(); }
    [[nodiscard]] virtual const Traffic& serverTraffic() const { return NoTraffic(); }
    /// The smoothed round trip to each connected client, in milliseconds, averaged (0 without
    /// clients or when the transport does not measure it).
    [[nodiscard]] virtual double ServerMeanRoundTripMs() const { return 0; }

private:
    static const Traffic& NoTraffic() {
        static const Traffic none;
        return none;
    }
};

}  // namespace Corvane::Net
