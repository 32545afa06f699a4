#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Udp/ByteSegment.h"
#include "Udp/Channel.h"
#include "Udp/DisconnectReason.h"
#include "Udp/Header.h"
#include "Udp/Protocol.h"
#include "Udp/Setting.h"
#include "Udp/State.h"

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
    // Milliseconds of a monotonic clock. Empty: a stopwatch started when the peer is created.
    using Clock = std::function<std::uint64_t()>;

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
    // Bytes held by this peer's buffers (message buffers grow on first need and are kept while
    // the connection is busy).
    std::size_t BufferBytes() const;
    // Everything this peer holds on the heap, itself included (segments, rings, queues, buffers).
    std::size_t MemoryBytes() const;

    // After this long without application data either way, buffers, spare segments and empty
    // rings are given back (they grow again on need). Pings do not count as data.
    static constexpr std::uint32_t TRIM_AFTER_QUIET_MS = 5000;

    AuthorityCallback OnAuthority;
    DisconnectedCallback OnDisconnected;
    SendCallback OnSend;
    ReceiveCallback OnReceive;
    // When set, asked before each of the two handshake information lines (false: skip it). The
    // server rate-limits them: anyone can make it answer a handshake.
    std::function<bool()> HandshakeLogGate;
    // The two warnings a received datagram can cause. When InputWarningGate is set, it is asked
    // before each (false: skip the line): a sender can make them as often as it sends.
    enum class InputWarning { WrongCookie, Refused };
    std::function<bool(InputWarning)> InputWarningGate;

private:
    std::uint32_t Now() const;
    void OutputReliable(const std::uint8_t* message, int length);
    void OnEarlyUpdate(std::uint32_t now);
    void EarlyUpdateConnected(std::uint32_t now);
    void EarlyUpdateAuthority(std::uint32_t now);
    void GrowRawSendBuffer(std::size_t total);
    void MarkBusy();
    void Trim();

    State state = State::Connected;
    DisconnectReason disconnectReason = DisconnectReason::Local;
    std::uint32_t lastPingTime = 0;
    std::uint32_t lastReceiveTime = 0;
    Protocol protocol;
    std::int32_t cookie;
    std::int32_t timeout = 0;
    std::int32_t reliableSize;
    std::int32_t unreliableSize;
    // Reliable messages are reassembled here; grown on first need up to reliableSize + 1 bytes
    // and kept, so a connection that only exchanges small messages never pays for the limit.
    std::vector<std::uint8_t> messageBuffer;
    std::vector<std::uint8_t> rawSendBuffer;
    std::uint8_t receiveCookie[4] = {0, 0, 0, 0};
    Clock clock;
    std::uint64_t startMs = 0;
    std::size_t maxDatagram = 0;
    std::uint32_t lastBusyTime = 0;  // last application message sent or delivered
    bool trimmed = false;
};

}  // namespace Corvane::Udp
