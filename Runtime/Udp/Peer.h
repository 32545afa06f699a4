#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/Channel.h>
#include <corvane/udp/Clock.h>
#include <corvane/udp/DisconnectReason.h>
#include <corvane/udp/Header.h>
#include <corvane/udp/Protocol.h>
#include <corvane/udp/Setting.h>
#include <corvane/udp/State.h>

namespace Corvane::Udp {

// One end of one connection: a reliable channel over the ARQ protocol and an unreliable channel
// of raw datagrams, the cookie handshake, keep-alive pings and the checks that end a session
// (silence, dead link, a peer that cannot keep up). It owns no socket: finished datagrams leave
// through OnSend (the bytes are only valid during the call) and received ones come in through
// Input. All callbacks run synchronously on the caller's thread.
class Peer {
public:
    using AuthorityCallback = std::function<void()>;
    using DisconnectedCallback = std::function<void()>;
    using SendCallback = std::function<void(ByteSegment datagram)>;
    using ReceiveCallback = std::function<void(ByteSegment message, Channel channel)>;
    // Empty: a stopwatch started when the peer is created.
    using Clock = Udp::Clock;

    Peer(const Setting& setting, std::int32_t cookie, AuthorityCallback onAuthority,
         DisconnectedCallback onDisconnected, SendCallback onSend, ReceiveCallback onReceive, Clock clock = {});

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Send(ByteSegment segment, Channel channel);
    void SendReliable(Header header, ByteSegment segment);
    void SendUnreliable(ByteSegment segment);
    bool TryReceive(Header& header, ByteSegment& segment);
    void Handshake();
    // Puts a new peer where a completed handshake leaves the answering side, for a server that
    // answered the handshake without keeping a peer: the other side's handshake (serial number 0)
    // taken, our own (serial number 0, carrying `cookie`) delivered, `otherCookie` stamped on
    // everything sent from now on, state Authority. OnAuthority is not called.
    void AcceptHandshake(std::uint32_t otherCookie);
    // Ends the session (once): a goodbye notice leaves at once, then OnDisconnected runs.
    void Disconnect(DisconnectReason reason = DisconnectReason::Local);
    void Input(ByteSegment datagram);
    void EarlyUpdate();
    void AfterUpdate();

    State GetState() const { return state; }
    // Why the session ended; meaningful once the state is Disconnected.
    DisconnectReason GetDisconnectReason() const { return disconnectReason; }
    const Protocol& GetProtocol() const { return protocol; }
    Protocol& GetProtocol() { return protocol; }
    std::int32_t GetCookie() const { return cookie; }
    std::uint32_t GetReceiveCookie() const;
    std::int32_t ReliableSize() const { return reliableSize; }
    std::int32_t UnreliableSize() const { return unreliableSize; }
    // Bytes held by this peer's buffers (the message buffer grows on first need and is kept
    // while the connection is busy; datagrams are assembled in buffers shared by the thread).
    std::size_t BufferBytes() const;
    // Milliseconds until this peer next needs EarlyUpdate/AfterUpdate for a timer of its own (a
    // ping, the silence limit, a flush with something to send); 0 when something is due now,
    // Protocol::NOTHING_DUE once disconnected. Data arriving is not a timer: wait on the socket.
    std::uint32_t MsUntilDue() const;
    // Everything this peer holds on the heap, itself included (segments, rings, queues, buffers).
    std::size_t MemoryBytes() const;

    // After this long without application data either way, buffers, spare segments and empty
    // rings are given back, and from then on after every flush until data flows again (they grow
    // again on need). Pings do not count as data.
    static constexpr std::uint32_t TRIM_AFTER_QUIET_MS = 5000;

    AuthorityCallback OnAuthority;
    DisconnectedCallback OnDisconnected;
    SendCallback OnSend;
    ReceiveCallback OnReceive;
    // Lines a sender can cause as often as it sends: the two handshake information lines and the
    // two warnings a received datagram can cause. When logGate is set, it is asked before each
    // (false: skip the line), so that the owner can rate-limit them. The owner keeps the gate and
    // outlives the peer: a server has one for all of its sessions.
    enum class Notice { Handshake, WrongCookie, Refused };
    const std::function<bool(Notice)>* logGate = nullptr;

private:
    std::uint32_t Now() const;
    bool LogAllowed(Notice notice) const { return logGate == nullptr || !*logGate || (*logGate)(notice); }
    void OutputReliable(const std::uint8_t* message, int length);
    void OnEarlyUpdate(std::uint32_t now);
    void EarlyUpdateConnected(std::uint32_t now);
    void EarlyUpdateAuthority(std::uint32_t now);
    void MarkBusy();
    void Trim();

    // Ordered by alignment, so that the record has no padding to speak of: every session holds one.
    Protocol protocol;
    // Reliable messages are reassembled here; grown on first need up to reliableSize + 1 bytes
    // and kept, so a connection that only exchanges small messages never pays for the limit.
    // Messages of a few bytes (pings, goodbyes, handshakes) go to smallMessage instead.
    std::vector<std::uint8_t> messageBuffer;
    Clock clock;
    std::uint64_t startMs = 0;
    std::uint32_t lastPingTime = 0;
    std::uint32_t lastReceiveTime = 0;
    std::uint32_t lastBusyTime = 0;  // last application message sent or delivered
    std::int32_t cookie;
    std::int32_t timeout = 0;
    std::int32_t reliableSize;
    std::int32_t unreliableSize;
    std::uint8_t smallMessage[8] = {};
    std::uint8_t receiveCookie[4] = {0, 0, 0, 0};
    State state = State::Connected;
    DisconnectReason disconnectReason = DisconnectReason::Local;
    // No application data for TRIM_AFTER_QUIET_MS, or none yet: a session that only shakes hands
    // and pings never keeps what a ping grew.
    bool quiet = true;
    bool lowLatency = false;
};

}  // namespace Corvane::Udp
