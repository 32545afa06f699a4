#pragma once
// NetworkClient: the server's connection to one client, kept by the server manager under the
// transport's client id until the transport reports the disconnect or the server stops. Client
// id 0 is the host's own local client: what is sent to it is queued on the client manager's
// connection and never touches the transport. Client RPCs are collected per channel into two
// blocks and leave once per send tick as one InvokeRpcMessage each.
#include <cstdint>

#include <corvane/net/session/ConnectionBudget.h>
#include <corvane/net/session/NetworkPeer.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/Snapshot.h>

namespace Corvane::Net {

class NetworkObject;

class NetworkClient final : public NetworkPeer {
public:
    NetworkClient(std::int32_t clientId, PeerContext& context);
    NetworkClient(std::int32_t clientId, Transport* transport, std::int32_t tickRate, SessionSetting* setting);

    /// Client-RPC blocks, flushed each send tick.
    NetworkWriter reliableRpc;
    NetworkWriter unreliableRpc;
    /// The transport's id of this client; 0 for the host's local client.
    std::int32_t clientId;
    /// The player object has not been spawned for this client yet.
    bool isSpawn = false;
    /// The player object spawned for this client, for identity only (compared with the server's
    /// spawned objects, never dereferenced: it may be gone).
    const NetworkObject* playerObject = nullptr;
    /// The timeline of this client's clock.
    double remoteTimeline = 0;
    double remoteTimescale = 0;
    double bufferTimeMultiplier = 2;
    /// At this many buffered time snapshots further ones are dropped.
    std::int32_t snapshotBufferSizeLimit = 64;

    [[nodiscard]] double bufferTime() const { return sendRate() * bufferTimeMultiplier; }

    using NetworkPeer::Send;
    void Send(ArraySegment segment, Channel channel) override;
    void SendToTransport(ArraySegment segment, Channel channel) override;
    /// Not ready any more, then the transport drops the client; the connection stays known
    /// until the transport reports the disconnect.
    void Disconnect() override;
    /// The RPC blocks, then every batch.
    void OnUpdate() override;

    /// Encodes `message` straight into this client's batch (the host's local client: as Send).
    template <class T>
    void SendInPlace(const T& message, Channel channel) {
        NetworkWriterPack* pack = OpenInPlace(channel);
        if (!pack) {
            Send(message, channel);
            return;
        }
        NetworkMessage::WriteMessage(*pack->current(), message);
        pack->Close();
    }

    /// Queues one client RPC for this client.
    void InvokeRpc(const ClientRpcMessage& message, Channel channel);
    /// Queues one client RPC already encoded (the same bytes shared by every recipient).
    void InvokeRpc(ArraySegment encoded, Channel channel);
    /// Sends a block as one InvokeRpcMessage and empties it.
    void SendRpc(NetworkWriter& block, Channel channel);
    /// Appends one RPC to a block, flushing the block first when the RPC would not fit.
    void SendRpc(const ClientRpcMessage& message, NetworkWriter& block, Channel channel, std::int32_t maxMessageSize);
    void SendRpc(ArraySegment encoded, std::uint32_t objectId, NetworkWriter& block, Channel channel,
                 std::int32_t maxMessageSize);

    /// What this client may still send (see the network settings); the host's client has none.
    ConnectionBudget budget;
    /// Bytes waiting to reach this client: the transport's send queue and the batches not yet
    /// handed to it (each counted at its threshold size).
    [[nodiscard]] std::size_t queuedBytes() const;
    /// Drops the client when more than the settings' `maxQueuedBytes` wait for it (a client that
    /// acknowledges too slowly); true when it did.
    bool DropIfQueueFull();

    void OnSnapshotMessage(const SnapshotTime& snapshot);
    /// Advances the timeline by this frame and drops the time snapshots it passed.
    void UpdateInterpolation();

protected:
    void ReportFault(ReceiveFault fault, std::uint64_t value) override;
    bool Admit(std::uint16_t id) override;

private:
    void InitLimit();
    // Counts one message and opens the channel's batch for it; none for the host's local client.
    NetworkWriterPack* OpenInPlace(Channel channel);
};

}  // namespace Corvane::Net
