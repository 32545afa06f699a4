#pragma once
#include <cstdint>
#include <memory>

#include "Udp/EndPoint.h"
#include "Udp/Peer.h"

namespace Corvane::Udp {

// One client as the server sees it: its session, where its datagrams go, and the server's
// bookkeeping of it. The server owns it; the object stays at one address until the server
// forgets it at the end of an EarlyUpdate.
struct Connection {
    std::unique_ptr<Peer> peer;
    EndPoint endPoint;
    std::int32_t id = 0;
    // Pending until the sender proves it receives at its address (a datagram with our cookie):
    // not announced, sent at most three times what it sent, forgotten after the pending time-out.
    bool pending = true;
    bool removed = false;  // ended; forgotten at the end of the current or next EarlyUpdate
    bool muted = false;    // sends nothing more (replaced, or refused while pending)
    std::uint64_t createdMs = 0;
    std::uint64_t lastReceiveMs = 0;  // last datagram stamped with our cookie (or the handshake)
    std::uint64_t bytesReceived = 0;  // counted while pending
    std::uint64_t bytesSent = 0;      // counted while pending

    Connection() = default;
    explicit Connection(const EndPoint& endPoint) : endPoint(endPoint) {}
};

}  // namespace Corvane::Udp
