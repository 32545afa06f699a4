/*
 * Sends a client's messages to the server, through the transport or, in host mode, straight to the
 * server half in memory. A remote connection leaves messages in the batches until OnUpdate, while
 * a host packs and delivers each one inside Send. The opposite direction runs through writeQueue,
 * which LocalUpdate drains. Snapshots from the server steer localTimeline, advanced by
 * UpdateInterpolation.
 */
#include <corvane/net/session/NetworkServer.h>

#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

// Messages never delivered give their writers back to the pool.
NetworkServer::~NetworkServer() {
    while (!writeQueue.Empty()) NetworkWriter::Push(writeQueue.PopFront());
}

bool NetworkServer::isHost() const { return context().isHost(); }

double NetworkServer::bufferTime() const {
    const SessionSetting* s = setting();
    // Without settings the multiplier is 2.0: at 20 ticks a second that is 0.05 s x 2 = 0.1 s.
    return sendRate() * (s ? s->bufferTimeMultiplier : 2.0);
}

void NetworkServer::Send(ArraySegment segment, Channel channel) {
    ++messagesOut;
    if (!isHost()) {
        GetWriterPack(channel).WriteEnqueue(segment, LocalTime());
        return;
    }
    // The server half of this process handles the message before Send returns.
    if (segment.count == 0) {
        Engine::Log::Error("发送消息大小不能为零！");
        return;
    }
    NetworkWriterPack& pack = GetWriterPack(channel);
    // Passing through the pack gives the message the batch form that a receiver unpacks. It is
    // taken out again at once, so nothing waits for OnUpdate.
    pack.WriteEnqueue(segment, LocalTime());
    auto writer = NetworkWriter::Pop();
    if (!pack.WriteDequeue(*writer)) {
        Engine::Log::Error("客户端不能获取写入器。");
        return;
    }
    // The pooled writer must live until delivery returns, because the segment refers to its bytes.
    context().DeliverToServer(writer->ToArraySegment(), channel);
}

void NetworkServer::SendToTransport(ArraySegment segment, Channel channel) {
    if (Transport* t = transport()) t->ClientSend(segment, channel);
}

void NetworkServer::Disconnect() {
    // The state changes before the context and the transport are called, so both already find the
    // connection dropped.
    isReady = false;
    dropped = true;
    context().OnServerConnectionDropped();
    if (Transport* t = transport()) t->ClientDisconnect();
}

void NetworkServer::OnUpdate() {
    NetworkPeer::OnUpdate();
    LocalUpdate();
}

void NetworkServer::LocalUpdate() {
    // A nested delivery would feed the batch reader while it is still being read.
    if (!isHost() || delivering) return;
    delivering = true;
    // The destructor clears the flag however the scope is left, an exception included. A flag left
    // set would block all later deliveries.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{delivering};
    // The queue is tested again after each delivery, so a message that a handler adds goes out in
    // this same pass.
    while (!writeQueue.Empty()) {
        std::unique_ptr<NetworkWriter> message = writeQueue.PopFront();
        NetworkWriterPack& pack = GetWriterPack(Channel::Reliable);
        pack.WriteEnqueue(message->ToArraySegment(), LocalTime());
        auto batch = NetworkWriter::Pop();
        if (pack.WriteDequeue(*batch)) context().DeliverToClient(batch->ToArraySegment(), Channel::Reliable);
        NetworkWriter::Push(std::move(message));
    }
}

void NetworkServer::OnSnapshotMessage(const SnapshotTime& snapshot) {
    SessionSetting* s = setting();
    const float interval = sendRate();
    // The multiplier is written into the settings object, where bufferTime() reads it back below,
    // so it must be set before InsertAndAdjust. Whoever shares that object sees the new value too.
    if (s && s->dynamicAdjustment)
        s->bufferTimeMultiplier =
            SnapshotUtils::DynamicAdjust(interval, deliveryTimeEma.deviation, s->dynamicAdjustmentTolerance);
    SnapshotUtils::InsertAndAdjust(snapshots, snapshot, localTimeline, localTimescale, interval, bufferTime(), driftEma,
                                   deliveryTimeEma, s ? s->Catchup() : CatchupSetting{});
}

void NetworkServer::UpdateInterpolation() {
    // Without snapshots the timeline stands still.
    if (snapshots.Empty()) return;
    localTimeline += localTimescale * static_cast<double>(Engine::Time::unscaledDeltaTime());
    SnapshotUtils::StepInterpolation(snapshots, localTimeline);
}

}  // namespace Corvane::Net
