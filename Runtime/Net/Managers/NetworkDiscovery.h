#pragma once
// NetworkDiscovery: finding servers on the local network without configuration. A server (or
// host) answers broadcast requests on a fixed UDP port with its connection address and a random
// server id; a client looking for games broadcasts a request every few seconds and tells its
// listeners of every answer, with the answer's address rewritten to the IP the answer came from.
// Both datagrams start with a 64-bit handshake number so that other traffic on the port is not
// taken for discovery; anything else that arrives is counted and dropped (one log line per ten
// seconds at most on the answering side, none on the searching side), and an answer is never
// more than a few times larger than the request that asked for it.
// A behaviour on the network manager's object. It owns its two sockets and polls them from its
// frame step, so answers and found servers are handled on the main thread. The network manager
// calls ServerBroadcast when its server starts, NotifyServerStopped when it stops and
// NotifyClientConnected once its client is connected.
// The datagrams' message names are nested ("Corvane.Net.NetworkDiscovery+ServerRequest").
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <corvane/net/managers/DiscoverySocket.h>
#include <corvane/net/managers/MulticastLock.h>
#include <corvane/net/wire/RateLimitedLog.h>
#include <corvane/net/wire/Uri.h>
#include <corvane/net/wire/Message.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane::Net {

class Transport;

class NetworkDiscovery : public Engine::Behaviour {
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

    static constexpr std::uint16_t DefaultPort = 47777;
    /// The handshake number of the framework's own games ("Corvane!" in ASCII); a game may set
    /// its own on the component, the same on every build that should find each other.
    static constexpr std::int64_t DEFAULT_HANDSHAKE = 0x21656E617672'6F43;
    /// Where requests go when no address is set: every host of the local network segment.
    static constexpr const char* LIMITED_BROADCAST = "255.255.255.255";
    /// The broadcast address of the loopback network: reaches the programs of this machine only
    /// (tests, demos, several servers side by side).
    static constexpr const char* LOOPBACK_BROADCAST = "127.255.255.255";
    /// Datagrams handled per socket and frame; a flood beyond that waits in (and overflows) the
    /// system's receive buffer instead of stalling the frame.
    static constexpr int MAX_DATAGRAMS_PER_FRAME = 64;

    // Settings.
    /// Target of requests; empty or blank means the limited broadcast address.
    std::string broadcastAddress;
    /// The port servers listen on and requests go to.
    std::uint16_t broadcastPort = DefaultPort;
    /// Seconds between two requests (unscaled time; at least 0.1).
    float broadcastRate = 3.0f;
    std::int64_t handshakeRequest = DEFAULT_HANDSHAKE;
    /// This peer's id in its answers; chosen at random when the component is created. 0 answers nothing.
    std::int64_t serverId = 0;

    /// Where the server's address comes from; none: the network manager's transport at start.
    Engine::Handle<Transport> transport;
    /// The server's connection address; at start, unless set, the transport's server address. A
    /// hook that throws (or none) means the transport cannot be found by discovery.
    std::function<std::optional<Uri>()> serverUri;
    /// Name of that transport in the error texts.
    std::string transportName = "Transport";
    /// Whether the client is connected; at start, unless set, the network manager's client.
    /// Searching stops at the next request once it is (and at once through NotifyClientConnected,
    /// which start subscribes to the client's connect event).
    std::function<bool()> clientConnected;

    /// Told of every valid answer, on the main thread.
    Engine::CallbackList<const ServerResponse&> OnServerFound;

    /// The settings, so that a template can carry the component.
    static void Reflect(Engine::TypeBuilder<NetworkDiscovery>& type) {
        type.Field("broadcastAddress", &NetworkDiscovery::broadcastAddress)
            .Field("broadcastPort", &NetworkDiscovery::broadcastPort)
            .Field("broadcastRate", &NetworkDiscovery::broadcastRate)
            .Field("handshakeRequest", &NetworkDiscovery::handshakeRequest);
    }

    /// Starts answering requests (stops searching first). Throws std::system_error when the port
    /// cannot be bound.
    void ServerBroadcast();
    /// Starts searching (stops answering first): a request at once, then one every
    /// broadcastRate seconds. Throws std::system_error when no socket can be opened.
    void StartDiscovery();
    /// Stops answering and searching.
    void StopDiscovery();
    /// The network manager's hooks.
    void NotifyServerStopped();
    void NotifyClientConnected();

    [[nodiscard]] bool isAnswering() const { return udpServer.isOpen(); }
    [[nodiscard]] bool isSearching() const { return udpClient.isOpen(); }
    /// The ports actually bound (0 while closed); the searching side's is chosen by the system.
    [[nodiscard]] std::uint16_t answeringPort() const { return udpServer.localPort(); }
    [[nodiscard]] std::uint16_t searchingPort() const { return udpClient.localPort(); }
    [[nodiscard]] bool hasMulticastLock() const { return multicastLock.hasMulticastLock(); }

    /// What arrived, for status lines and tests.
    struct Counters {
        std::uint64_t requestsAnswered = 0;
        std::uint64_t requestsDropped = 0;
        std::uint64_t responsesAccepted = 0;
        std::uint64_t responsesDropped = 0;
        std::uint64_t requestsSent = 0;
    };
    [[nodiscard]] const Counters& counters() const { return stats; }

protected:
    void OnCreate() override;
    void Start() override;
    void Update() override;
    void OnAppQuit() override { StopDiscovery(); }
    void OnDestroy() override;

private:
    /// Stops both roles and opens `socket` on `port` (nothing on a browser build: false).
    bool OpenRole(DiscoverySocket& socket, std::uint16_t port);
    void PollServer();
    void PollClient();
    void Answer(const DiscoveryEndPoint& requester);
    void BroadcastDiscoveryRequest();
    void ProcessResponse(ServerResponse response, const DiscoveryEndPoint& from);
    /// The request target, none (logged) when broadcastAddress is not an IPv4 address.
    std::optional<DiscoveryEndPoint> Target();

    DiscoverySocket udpServer;
    DiscoverySocket udpClient;
    MulticastLock multicastLock;
    double nextRequestTime = 0.0;
    Counters stats;
    RateLimitedLog invalidHandshake;
    RateLimitedLog unsupportedTransport;
    RateLimitedLog oversizedAnswer;
    RateLimitedLog sendFailed;
    std::array<std::uint8_t, 2048> buffer{};
};

}  // namespace Corvane::Net
