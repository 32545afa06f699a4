#pragma once
// NetworkPeer: this process's record of one peer. It batches what is sent to the peer per
// channel, unbatches what comes from it and dispatches each message to a manager's handler
// table, carries the peer's clock for snapshot interpolation (a time-snapshot buffer and two
// averages) and reaches the peer through a transport. Two kinds derive from it, named after the
// peer: NetworkClient (the server's record of a client) and NetworkServer (a client's record of
// the server). A connection belongs to the manager that made it.
//
// A connection gets its context when it is made (the manager that makes it hands down its own)
// and reads its transport, tick rate and settings from it when used; a connection made from a
// transport, a tick rate and settings carries a fixed context of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/MessageDelegate.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/ArraySegment.h>
#include <corvane/net/wire/NetworkReaderPack.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/NetworkWriterPack.h>
#include <corvane/net/session/NetworkAverage.h>
#include <corvane/net/session/PeerContext.h>
#include <corvane/net/session/SnapshotBuffer.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Net {

class Transport;

class NetworkPeer {
public:
    using Handlers = std::unordered_map<std::uint16_t, MessageDelegate>;

    /// A connection of `context`, which must outlive it.
    explicit NetworkPeer(PeerContext& context);
    /// A connection of its own: `transport` and `setting` must outlive it.
    NetworkPeer(Transport* transport, std::int32_t tickRate, SessionSetting* setting);
    virtual ~NetworkPeer();
    NetworkPeer(const NetworkPeer&) = delete;
    NetworkPeer& operator=(const NetworkPeer&) = delete;

    /// One batcher per channel ([0] Reliable, [1] Unreliable), made on first use.
    std::array<std::unique_ptr<NetworkWriterPack>, 2> writerPacks;
    /// The peer's clock as time snapshots (remote time → snapshot).
    SnapshotBuffer<SnapshotTime> snapshots;
    NetworkReaderPack readerPack;
    bool isReady = false;
    /// Timestamp of the batch whose messages are being handled right now.
    double remoteTime = 0;
    NetworkAverage driftEma;
    NetworkAverage deliveryTimeEma;
    /// Messages dispatched from this peer and messages queued for it.
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;

    /// Flushes every batcher to the transport.
    virtual void OnUpdate();
    /// Queues one encoded message (id + payload).
    virtual void Send(ArraySegment segment, Channel channel) = 0;
    /// Hands one finished batch to the transport.
    virtual void SendToTransport(ArraySegment segment, Channel channel) = 0;
    /// Drops the peer.
    virtual void Disconnect() = 0;

    /// Encodes `message` with its id into a pooled writer and queues it.
    template <class T>
    void Send(const T& message, Channel channel = Channel::Reliable);

    /// The channel's batcher; made on first use with the transport's UnreliableSize as threshold.
    NetworkWriterPack& GetWriterPack(Channel channel);
    /// Whether one batch may go to the transport (not empty, not above the channel's maximum);
    /// logs why not.
    static bool IsValid(Transport* transport, ArraySegment segment, Channel channel);
    bool IsValid(ArraySegment segment, Channel channel) { return IsValid(transport(), segment, channel); }

    /// Unbatches `batch` and runs each message's handler; a malformed batch or an unknown id
    /// drops the peer and ends the batch. While `isLoadScene` is set, messages wait queued.
    void Receive(ArraySegment batch, Channel channel, const Handlers& handlers, const bool& isLoadScene);

    /// Where this connection's batches go (null when there is no transport).
    [[nodiscard]] Transport* transport() const;
    /// The send interval, 1 / tick rate in single precision (0 for the largest tick rate).
    [[nodiscard]] float sendRate() const;
    /// The network settings this connection reads (null when there are none).
    [[nodiscard]] SessionSetting* setting() const;
    /// The session this connection belongs to.
    [[nodiscard]] PeerContext& context() const { return *session; }

protected:
    enum class ReceiveFault { CannotUnbatch, Leftover, NoId, InvalidType, UnknownId };
    /// Logs one receive failure; the client-side texts by default.
    virtual void ReportFault(ReceiveFault fault, std::uint64_t value);
    /// Whether the message with `id` about to be dispatched fits the peer's budget (false drops
    /// it with the rest of its batch; a peer it drops is not handled further). Always by default.
    virtual bool Admit(std::uint16_t id) {
        (void)id;
        return true;
    }
    /// Marks the peer dropped, then Disconnect().
    void Drop();

    /// Set once the peer was dropped (by Disconnect of the concrete kinds): its further batches
    /// and the rest of the current one are not handled.
    bool dropped = false;

private:
    void InitAverages();

    // Set only for a connection of its own; `session` points at it then.
    std::unique_ptr<PeerContext> ownContext;
    PeerContext* session;
};

template <class T>
void NetworkPeer::Send(const T& message, Channel channel) {
    auto writer = NetworkWriter::Pop();
    if (NetworkMessage::WriteMessage(*writer, message)) Send(writer->ToArraySegment(), channel);
}

}  // namespace Corvane::Net
