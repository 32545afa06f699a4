#pragma once
#include <cstdint>
#include <optional>

#include <corvane/udp/EndPoint.h>
#include <corvane/udp/Peer.h>

namespace Corvane::Udp {

// One client as the server sees it: its session, where its datagrams go, and the server's
// bookkeeping of it. Only senders that proved their address have one. The server owns it; the
// object stays at one address until the server forgets it at the end of an EarlyUpdate.
struct Connection {
    // In the record itself (one allocation per session); present from admission on.
    std::optional<Peer> peer;
    EndPoint endPoint;
    std::int32_t id = 0;
    bool removed = false;  // ended; forgotten at the end of the current or next EarlyUpdate
    bool muted = false;    // sends nothing more (replaced by a new session at its address)
    // Holds its datagrams back (the protocol retransmits them later): a fresh handshake came from
    // its address while its client had been silent, so they would reach a new session there.
    bool quiet = false;
    std::uint64_t lastReceiveMs = 0;  // last datagram stamped with its cookie
    std::uint64_t createdMs = 0;      // when its address was proven

    Connection() = default;
    explicit Connection(const EndPoint& endPoint) : endPoint(endPoint) {}
};

}  // namespace Corvane::Udp
