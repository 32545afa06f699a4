/*
 * Queues outgoing messages for one client and moves them to the transport on each update. Ordinary
 * messages go into the per-channel batches, while client RPCs first gather in two blocks that
 * OnUpdate turns into messages before the base class flushes the batches. Incoming batches run
 * through NetworkPeer::Receive, which asks Admit about each message's budget and passes failures
 * to ReportFault. Time snapshots steer remoteTimeline, which UpdateInterpolation moves on with the
 * frame time. Once `dropped` is set, later incoming batches are ignored.
 */
#include <corvane/net/session/NetworkClient.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

namespace {
// How a connection prints inside the receive reports.
constexpr const char* NAME = "Corvane.Net.NetworkClient";
}  // namespace

NetworkClient::NetworkClient(std::int32_t clientId, PeerContext& context) : NetworkPeer(context), clientId(clientId) {
    InitLimit();
}

NetworkClient::NetworkClient(std::int32_t clientId, Transport* transport, std::int32_t tickRate,
                             SessionSetting* setting)
    : NetworkPeer(transport, tickRate, setting), clientId(clientId) {
    InitLimit();
}

// The cast cuts off the fraction and 64 is the floor: a multiplier of 2.0 gives max(64, 2) = 64,
// and 100.5 gives 100.
void NetworkClient::InitLimit() {
    const SessionSetting* s = setting();
    const auto multiplier = static_cast<std::int32_t>(s ? s->bufferTimeMultiplier : 2.0);
    snapshotBufferSizeLimit = std::max(64, multiplier);
}

void NetworkClient::Send(ArraySegment segment, Channel channel) {
    ++messagesOut;
    if (clientId != 0) {
        GetWriterPack(channel).WriteEnqueue(segment, LocalTime());
        return;
    }
    // The host's local client: one copy, delivered by the client manager's late step.
    NetworkServer* connection = context().localConnection();
    // With no local connection there is no queue to take the message, so it is discarded.
    if (!connection) return;
    // The caller only lends the segment, which may point into a pooled writer it reuses after
    // Send, so the bytes are copied. Release hands the copy to the queue, and LocalUpdate returns
    // it to the pool after delivery.
    auto writer = NetworkWriter::Pop();
    writer->position = 0;
    writer->WriteBytesInternal(segment.array, segment.offset, segment.count);
    connection->writeQueue.PushBack(writer.Release());
}

NetworkWriterPack* NetworkClient::OpenInPlace(Channel channel) {
    // Null makes SendInPlace fall back to Send, which counts the message itself; counting before
    // this check would count it twice.
    if (clientId == 0) return nullptr;
    ++messagesOut;
    NetworkWriterPack& pack = GetWriterPack(channel);
    // The batch stays open on return, and the caller has to Close it once the message is written,
    // as SendInPlace does.
    pack.Open(LocalTime());
    return &pack;
}

void NetworkClient::SendToTransport(ArraySegment segment, Channel channel) {
    if (Transport* t = transport()) t->ServerSend(clientId, segment, channel);
}

void NetworkClient::Disconnect() {
    // Both flags change before the transport is called, so code reached from inside
    // ServerDisconnect already sees the client as dropped.
    isReady = false;
    dropped = true;
    if (Transport* t = transport()) t->ServerDisconnect(clientId);
}

void NetworkClient::OnUpdate() {
    // The blocks must go first: SendRpc puts them into the batches that the base update then
    // flushes. In the other order they would wait for the next update.
    SendRpc(reliableRpc, Channel::Reliable);
    SendRpc(unreliableRpc, Channel::Unreliable);
    NetworkPeer::OnUpdate();
}

void NetworkClient::InvokeRpc(const ClientRpcMessage& message, Channel channel) {
    Transport* t = transport();
    // The size limit comes from the transport, so without one the RPC is not queued at all.
    if (!t) return;
    const std::int32_t max = t->GetMaxPacketSize(channel);
    if (channel == Channel::Reliable) {
        SendRpc(message, reliableRpc, Channel::Reliable, max);
    } else if (channel == Channel::Unreliable) {
        SendRpc(message, unreliableRpc, Channel::Unreliable, max);
    }
}

void NetworkClient::InvokeRpc(ArraySegment encoded, Channel channel) {
    Transport* t = transport();
    if (!t || encoded.count <= 0) return;
    const std::int32_t max = t->GetMaxPacketSize(channel);
    std::uint32_t objectId = 0;
    // The id serves only the oversize warning. memcpy reads it without asking for any alignment of
    // the byte array.
    std::memcpy(&objectId, encoded.array + encoded.offset, sizeof objectId);  // the record's first field
    if (channel == Channel::Reliable) {
        SendRpc(encoded, objectId, reliableRpc, Channel::Reliable, max);
    } else if (channel == Channel::Unreliable) {
        SendRpc(encoded, objectId, unreliableRpc, Channel::Unreliable, max);
    }
}

void NetworkClient::SendRpc(ArraySegment encoded, std::uint32_t objectId, NetworkWriter& block, Channel channel,
                            std::int32_t maxMessageSize) {
    // As for a message encoded per client: the same limit and the same flush.
    const std::int32_t limit = maxMessageSize - 14;
    // An RPC above the limit would not fit even an empty block, so it is refused here and the
    // block keeps what it holds.
    if (encoded.count > limit) {
        Engine::Log::Warning("远程调用 " + std::to_string(objectId) + " 消息大小不能超过 " + std::to_string(limit) +
                             "。消息大小：" + std::to_string(encoded.count));
        return;
    }
    // With a maximum of 1200 the limit is 1186: a block at 1000 and an RPC of 200 make 1200, so
    // the 1000 bytes leave first and the block restarts with the 200.
    if (block.position + encoded.count > limit) SendRpc(block, channel);
    block.WriteBytesInternal(encoded.array, encoded.offset, encoded.count);
}

void NetworkClient::SendRpc(const ClientRpcMessage& message, NetworkWriter& block, Channel channel,
                            std::int32_t maxMessageSize) {
    // Room for the batch header, the message id and the block's own framing.
    const std::int32_t limit = maxMessageSize - 14;
    // The encoded size is known only after writing, so the RPC is written first and `before` marks
    // where to rewind.
    const std::int32_t before = block.position;
    block.Write<ClientRpcMessage>(message);
    const std::int32_t size = block.position - before;
    if (size > limit) {
        Engine::Log::Warning("远程调用 " + std::to_string(message.objectId) + " 消息大小不能超过 " +
                             std::to_string(limit) + "。消息大小：" + std::to_string(size));
        // Rewinding removes just this RPC; those collected earlier stay in the block.
        block.position = before;
        return;
    }
    // The RPC fits alone but not behind the others. With a limit of 1186, `before` at 1000 and a
    // size of 200, the block is cut back to 1000 and sent, then the RPC is encoded again at
    // position 0.
    if (block.position > limit) {
        block.position = before;
        SendRpc(block, channel);
        block.Write<ClientRpcMessage>(message);
    }
}

void NetworkClient::SendRpc(NetworkWriter& block, Channel channel) {
    // An empty block sends nothing, so a tick without RPCs adds no message.
    if (block.position <= 0) return;
    // The block is emptied only after its bytes have been encoded. However many RPCs it holds, it
    // counts as one message in messagesOut.
    SendInPlace(InvokeRpcMessage(block.ToArraySegment()), channel);
    block.position = 0;
}

void NetworkClient::OnSnapshotMessage(const SnapshotTime& snapshot) {
    // A full buffer turns the snapshot away before it can affect the averages or the timeline:
    // with a limit of 64, the 65th is ignored.
    if (static_cast<std::int32_t>(snapshots.Count()) >= snapshotBufferSizeLimit) return;
    SessionSetting* s = setting();
    const float interval = sendRate();
    // The multiplier is this client's own and the shared settings stay as they are. It has to be
    // set before InsertAndAdjust, since bufferTime() reads it: at 20 ticks a second, 0.05 s x 2
    // gives 0.1 s.
    if (s && s->dynamicAdjustment)
        bufferTimeMultiplier =
            SnapshotUtils::DynamicAdjust(interval, deliveryTimeEma.deviation, s->dynamicAdjustmentTolerance);
    SnapshotUtils::InsertAndAdjust(snapshots, snapshot, remoteTimeline, remoteTimescale, interval, bufferTime(),
                                   driftEma, deliveryTimeEma, s ? s->Catchup() : CatchupSetting{});
}

void NetworkClient::UpdateInterpolation() {
    if (snapshots.Empty()) return;
    // Unscaled frame time keeps the timeline independent of the game's time scale; remoteTimescale
    // alone speeds it up or slows it down. A 0.02 s frame at 1.05 advances it by 0.021 s.
    remoteTimeline += remoteTimescale * static_cast<double>(Engine::Time::unscaledDeltaTime());
    SnapshotUtils::StepInterpolation(snapshots, remoteTimeline);
}

bool NetworkClient::Admit(std::uint16_t id) {
    // The host's own client and a connection without settings have no budget to exceed.
    if (clientId == NetworkConst::HostId) return true;
    const SessionSetting* s = setting();
    if (!s) return true;
    const double now = Engine::Time::realTimeAsDouble();
    const bool rpc = id == NetworkMessage::Id<ServerRpcMessage>;
    switch (budget.Admit(now, rpc, s->messagesPerSecond, s->rpcsPerSecond, s->budgetAbuseSeconds)) {
        case ConnectionBudget::Verdict::Pass:
            return true;
        case ConnectionBudget::Verdict::Drop:
            ClientLog::Warning(ClientLogKind::OverBudget, [&] {
                return "client " + std::to_string(clientId) + " is over its budget (" +
                       std::to_string(static_cast<int>(rpc ? s->rpcsPerSecond : s->messagesPerSecond)) +
                       (rpc ? " RPCs" : " messages") + " per second): the rest of its batch is dropped";
            });
            // False with `dropped` still unset makes Receive skip the rest of this batch and keep
            // the connection.
            return false;
        case ConnectionBudget::Verdict::Abusive:
            ClientLog::Warning(ClientLogKind::OverBudget, [&] {
                return "client " + std::to_string(clientId) + " stayed over its budget for " +
                       std::to_string(static_cast<int>(s->budgetAbuseSeconds)) + " s: disconnected";
            });
            // Drop sets `dropped` before false is returned, which is how Receive tells this from a
            // mere skip and stops altogether.
            Drop();
            return false;
    }
    return true;
}

std::size_t NetworkClient::queuedBytes() const {
    std::size_t bytes = 0;
    if (Transport* t = transport()) bytes += t->ServerQueuedBytes(clientId);
    // Three waiting batches at a threshold of 1195 count as 3585 bytes, however full they are. The
    // max keeps a negative threshold from becoming a huge unsigned number.
    for (const auto& pack : writerPacks)
        if (pack) bytes += pack->Count() * static_cast<std::size_t>(std::max(pack->threshold, 0));
    return bytes;
}

bool NetworkClient::DropIfQueueFull() {
    // A client already dropped is passed over, so it is neither logged nor disconnected twice.
    if (clientId == NetworkConst::HostId || dropped) return false;
    const SessionSetting* s = setting();
    // A maximum of 0 switches the check off.
    if (!s || s->maxQueuedBytes == 0) return false;
    const std::size_t bytes = queuedBytes();
    // Exactly the maximum is still allowed; one byte more drops the client.
    if (bytes <= s->maxQueuedBytes) return false;
    ClientLog::Warning(ClientLogKind::OverBudget, [&] {
        return "client " + std::to_string(clientId) + " has " + std::to_string(bytes) +
               " bytes queued (more than " + std::to_string(s->maxQueuedBytes) + "): disconnected (QueueFull)";
    });
    // Drop() is not used because it ends in ServerDisconnect, while here the transport is given
    // the queue-full reason. The flags are therefore set by hand.
    dropped = true;
    isReady = false;
    if (Transport* t = transport()) t->ServerDisconnectQueueFull(clientId);
    return true;
}

// A client can cause each of these at will: they go through the client-log gate.
void NetworkClient::ReportFault(ReceiveFault fault, std::uint64_t value) {
    const auto peer = [] { return std::string(NAME); };
    // This only logs. Receive itself drops the client after each of these faults except Leftover,
    // which just ends the call.
    switch (fault) {
        case ReceiveFault::CannotUnbatch:
            ClientLog::Warning(ClientLogKind::ReceiveFault, [&] { return "无法将读取消息合批!。断开客户端：" + peer(); });
            break;
        case ReceiveFault::Leftover:
            ClientLog::Error(ClientLogKind::ReceiveFault,
                             [&] { return "读取器合批之后仍然还有次数残留！残留次数：" + std::to_string(value); });
            break;
        case ReceiveFault::NoId:
            ClientLog::Error(ClientLogKind::ReceiveFault, [&] { return "网络消息应该有个开始的Id。断开客户端：" + peer(); });
            break;
        case ReceiveFault::InvalidType:
            ClientLog::Error(ClientLogKind::ReceiveFault, [&] { return "无效的网络消息类型！断开客户端：" + peer(); });
            break;
        case ReceiveFault::UnknownId:
            ClientLog::Error(ClientLogKind::ReceiveFault, [&] {
                return "未知的网络消息Id：" + std::to_string(value) + " 断开客户端：" + peer();
            });
            break;
    }
}

}  // namespace Corvane::Net
