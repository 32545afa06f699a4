#pragma once
// NetworkServer: a client's connection to the server, made when the client starts and dropped
// when it stops. It carries the server's clock as the client's interpolation timeline
// (localTimeline). In host mode it hands batches to the server half in memory: what the local
// client sends is handled by the server inside Send, and what the server sent to the local
// client waits in writeQueue until LocalUpdate delivers it, each message as a Reliable batch.
#include <cstdint>

#include <corvane/net/session/NetworkPeer.h>
#include <corvane/net/wire/WriterQueue.h>
#include <corvane/net/session/Snapshot.h>

namespace Corvane::Net {

class NetworkServer : public NetworkPeer {
public:
    explicit NetworkServer(PeerContext& context) : NetworkPeer(context) {}
    NetworkServer(Transport* transport, std::int32_t tickRate, SessionSetting* setting)
        : NetworkPeer(transport, tickRate, setting) {}
    ~NetworkServer() override;

    /// Host mode: messages the server addressed to the local client, oldest first.
    WriterQueue writeQueue;
    /// The timeline of the server's clock.
    double localTimeline = 0;
    double localTimescale = 1;

    [[nodiscard]] double bufferTime() const;

    using NetworkPeer::Send;
    void Send(ArraySegment segment, Channel channel) override;
    void SendToTransport(ArraySegment segment, Channel channel) override;
    void Disconnect() override;
    /// Every batch, then (host mode) the local delivery.
    void OnUpdate() override;
    /// Host mode: delivers the queued messages to the client manager. Not nested: a call from
    /// inside a delivered message's handler leaves the rest to the delivery already running.
    void LocalUpdate();

    void OnSnapshotMessage(const SnapshotTime& snapshot);
    void UpdateInterpolation();

private:
    [[nodiscard]] bool isHost() const;
    bool delivering = false;
};

}  // namespace Corvane::Net
