#pragma once
// NetworkPeer: this process's record of one peer. Here it carries what message dispatch needs
// (ready flag, the timestamp of the batch being handled, sending an encoded message, dropping
// the peer); the connection layer adds batching, snapshots and the timeline.
#include "Net/Const/Channel.h"
#include "Net/Serialize/ArraySegment.h"
#include "Net/Serialize/NetworkWriter.h"

namespace Corvane::Net {

class NetworkPeer {
public:
    virtual ~NetworkPeer() = default;

    bool isReady = false;
    /// Timestamp of the batch whose messages are being handled right now.
    double remoteTime = 0;

    /// Flushes whatever the connection has queued.
    virtual void OnUpdate() {}
    /// Queues one encoded message (id + payload).
    virtual void Send(ArraySegment segment, Channel channel) = 0;
    /// Hands one finished batch to the transport.
    virtual void SendToTransport(ArraySegment segment, Channel channel) = 0;
    /// Drops the peer.
    virtual void Disconnect() = 0;

    /// Encodes `message` with its id into a pooled writer and queues it.
    template <class T>
    void Send(const T& message, Channel channel = Channel::Reliable);
};

}  // namespace Corvane::Net

// Send<T> is defined with the message catalogue.
#include "Net/Message/NetworkMessage.h"
