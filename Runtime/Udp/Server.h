#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Udp/ByteSegment.h"
#include "Udp/Channel.h"
#include "Udp/Connection.h"
#include "Udp/EndPoint.h"
#include "Udp/Setting.h"

namespace Corvane::Udp {

// The server end: one dual-stack UDP socket (IPv4 senders arrive as mapped IPv6 addresses) and
// one peer per authenticated sender, keyed by a connection id derived from address and port.
// Drive it from one thread: EarlyUpdate() drains the socket and delivers, AfterUpdate() flushes.
// A sender that never completes the handshake gets no entry and no callbacks.
class Server {
public:
    using ConnectedCallback = std::function<void(std::int32_t id)>;
    using DisconnectedCallback = std::function<void(std::int32_t id)>;
    using ReceiveCallback = std::function<void(std::int32_t id, ByteSegment message, Channel channel)>;

    Server(const Setting& setting, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
           ReceiveCallback onReceive);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening on `port` (0 picks a free port, see GetPort).
    void Connect(std::uint16_t port);
    void Disconnect(std::int32_t id);
    void Send(std::int32_t id, ByteSegment segment, Channel channel);
    bool TryReceive(std::int32_t& id, ByteSegment& segment);
    void EarlyUpdate();
    void AfterUpdate();
    void StopServer();

    // Handles one datagram from `sender` exactly as EarlyUpdate does for a datagram it read.
    void Input(const EndPoint& sender, ByteSegment datagram);

    bool IsActive() const { return socket >= 0; }
    // The bound port while listening, else 0.
    std::uint16_t GetPort() const;
    const std::unordered_map<std::int32_t, Connection>& GetClients() const { return clients; }
    const Setting& GetSetting() const { return setting; }

    // Connection id of a sender: a stable 32-bit hash of address and port, never 0 (0 is the
    // host's own local client in the network runtime).
    static std::int32_t ConnectionId(const EndPoint& endPoint);

    ConnectedCallback OnConnected;
    DisconnectedCallback OnDisconnected;
    ReceiveCallback OnReceive;

private:
    void Process(std::int32_t id, ByteSegment datagram);
    std::unique_ptr<Peer> CreatePeer(std::int32_t id);
    void PeerAuthority(std::int32_t id);
    void PeerDisconnected(std::int32_t id);
    void PeerSend(std::int32_t id, ByteSegment datagram);

    std::unordered_map<std::int32_t, Connection> clients;
    std::unordered_set<std::int32_t> removes;
    int socket = -1;
    EndPoint endPoint;
    std::vector<std::uint8_t> buffer;
    Setting setting;
    // The connection of an unknown sender while its one datagram is processed.
    std::optional<Connection> pending;
    std::int32_t pendingId = 0;
};

}  // namespace Corvane::Udp
