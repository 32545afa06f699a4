#pragma once
#include <memory>

#include "Udp/EndPoint.h"
#include "Udp/Peer.h"

namespace Corvane::Udp {

// One client as the server sees it: its session and where its datagrams go. The server owns it.
struct Connection {
    std::unique_ptr<Peer> peer;
    EndPoint endPoint;

    Connection() = default;
    explicit Connection(const EndPoint& endPoint) : endPoint(endPoint) {}
};

}  // namespace Corvane::Udp
