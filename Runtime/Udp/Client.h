#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/Channel.h>
#include <corvane/udp/Clock.h>
#include <corvane/udp/DisconnectReason.h>
#include <corvane/udp/EndPoint.h>
#include <corvane/udp/LogLimiter.h>
#include <corvane/udp/Peer.h>
#include <corvane/udp/Setting.h>
#include <corvane/udp/State.h>

namespace Corvane::Udp {

// The client end: one non-blocking UDP socket and at most one peer. Drive it from one thread:
// EarlyUpdate() drains the socket and delivers, AfterUpdate() flushes. Callbacks run inside
// those calls (and inside Connect/Disconnect/Send); received segments are valid only during
// the callback.
class Client {
public:
    using ConnectedCallback = std::function<void()>;
    using DisconnectedCallback = std::function<void(DisconnectReason reason)>;
    using ReceiveCallback = std::function<void(ByteSegment message, Channel channel)>;
    // For the client, its session and its log limits. Empty: the steady clock.
    using Clock = Udp::Clock;

    Client(const Setting& setting, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
           ReceiveCallback onReceive, Clock clock = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Resolves `address` (name or literal, IPv4 or IPv6) and starts the handshake. A failed
    // resolution or socket setup reports OnDisconnected(Refused).
    void Connect(const std::string& address, std::uint16_t port);
    void Disconnect();
    void Send(ByteSegment segment, Channel channel);
    bool TryReceive(ByteSegment& segment);
    void EarlyUpdate();
    void AfterUpdate();

    // Sleeps until a datagram is waiting on the socket, the session's next timer is due
    // (NextTimeoutMs) or `maxMs` passed, whichever comes first; true when a datagram is waiting.
    // A loop of Wait, EarlyUpdate, the application's work and AfterUpdate wakes on data instead
    // of polling. Without a socket it just sleeps up to `maxMs`.
    bool Wait(std::uint32_t maxMs);
    // Milliseconds until the session needs EarlyUpdate/AfterUpdate for a timer of its own (0: now).
    std::uint32_t NextTimeoutMs() const;
    // The socket's descriptor, -1 while there is none (it changes with each Connect), for
    // programs that run their own event loop: wait for it to turn readable or for
    // NextTimeoutMs, then call EarlyUpdate and AfterUpdate as usual. Only wait on it.
    int Socket() const { return socket; }

    // Connected once the server's handshake arrived; Disconnected otherwise (also while pending).
    State GetState() const { return state; }
    // The current session, or null: round-trip time and retransmission figures live in its protocol.
    const Peer* GetPeer() const { return peer.get(); }
    const Setting& GetSetting() const { return setting; }
    const EndPoint& GetEndPoint() const { return endPoint; }

    // True for a reliable datagram that carries a server's Handshake answer (a push segment of
    // serial number 0 with a 5-byte Handshake message), the only thing a client waiting for its
    // handshake takes in. Reads only the bytes.
    static bool IsHandshakeAnswer(ByteSegment datagram);
    // True for a server's refusal at its connection limit: a reliable datagram with a goodbye (a
    // 1-byte Disconnect message) in a push segment that acknowledges nothing (una 0). A session's
    // own goodbye always acknowledges at least the client's handshake, so only a server that kept
    // no session sends this. A client waiting for its handshake takes it in too (serial number 0),
    // and a session ended by it reports DisconnectReason::ServerFull. Reads only the bytes.
    static bool IsRefusal(ByteSegment datagram);

    ConnectedCallback OnConnected;
    DisconnectedCallback OnDisconnected;
    ReceiveCallback OnReceive;

private:
    void CreatePeer();
    void CloseSocket();
    void PeerAuthority();
    void PeerDisconnected();
    void PeerSend(ByteSegment datagram);
    void ReportDisconnect(DisconnectReason reason);
    std::uint64_t Now() const;

    // Asked by the peer before the lines a sender can cause; declared first, so it outlives it.
    std::function<bool(Peer::Notice)> logGate;
    std::unique_ptr<Peer> peer;
    State state = State::Disconnected;
    int socket = -1;
    EndPoint endPoint;
    std::vector<std::uint8_t> buffer;
    Setting setting;
    Clock clock;
    // Peers that ended while one of their own calls was still running; freed at the next frame call.
    std::vector<std::unique_ptr<Peer>> retired;
    // The current attempt received the server's refusal (IsRefusal): its goodbye means ServerFull.
    bool refused = false;
    // Oversized, wrongly stamped or malformed datagrams may come from anyone who spoofs the
    // server's address.
    static constexpr std::size_t LOG_OVERSIZED = 0, LOG_COOKIE = 1, LOG_INPUT = 2;
    LogLimiter limiter{
        {{"客户端丢弃了超长的数据报", true}, {"P2P丢弃了无效的签名缓存", true}, {"P2P输入消息失败", true}}};
};

}  // namespace Corvane::Udp
