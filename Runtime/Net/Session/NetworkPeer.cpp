/*
 * Batches outgoing messages per channel and turns incoming batches back into handler calls.
 * Sending fills a NetworkWriterPack, which OnUpdate empties batch by batch through IsValid into
 * the derived class's SendToTransport. Receive queues a batch in readerPack, then reads a message
 * id, looks up its handler, asks Admit and dispatches, until nothing is left or the peer is
 * dropped. Transport, tick rate and settings come from the session context, which must be set
 * before InitAverages runs.
 */
#include <corvane/net/session/NetworkPeer.h>

#include <algorithm>
#include <climits>
#include <string>

#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

NetworkPeer::NetworkPeer(PeerContext& context) : session(&context) { InitAverages(); }

// ownContext is declared before session in the class and so is built first. Swapping the two
// members would make session read a pointer that does not exist yet.
NetworkPeer::NetworkPeer(Transport* transport, std::int32_t tickRate, SessionSetting* setting)
    : ownContext(std::make_unique<FixedPeerContext>(transport, tickRate, setting)), session(ownContext.get()) {
    InitAverages();
}

NetworkPeer::~NetworkPeer() = default;

// The windows are fixed at construction, so later changes to the tick rate or settings do not
// reach them. At 20 ticks and the fallback of 1 and 2 seconds they are 20 and 40 samples, an alpha
// of 2/21 and 2/41.
void NetworkPeer::InitAverages() {
    const std::int32_t tickRate = session->tickRate();
    const SessionSetting* settings = setting();
    const std::int32_t drift = settings ? settings->driftEmaDuration : 1;
    const std::int32_t delivery = settings ? settings->deliveryTimeEmaDuration : 2;
    // Windows of tickRate x seconds; the largest tick rate (every frame a tick) would overflow.
    const auto window = [tickRate](std::int32_t seconds) {
        // The product is formed in 64 bits so that the clamp sees its true value: 2147483647 x 2 =
        // 4294967294 becomes 2147483647.
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{tickRate} * seconds, INT32_MIN, INT32_MAX));
    };
    driftEma = NetworkAverage(window(drift));
    deliveryTimeEma = NetworkAverage(window(delivery));
}

Transport* NetworkPeer::transport() const { return session->transport(); }

float NetworkPeer::sendRate() const { return session->sendInterval(); }

SessionSetting* NetworkPeer::setting() const { return session->setting(); }

NetworkWriterPack& NetworkPeer::GetWriterPack(Channel channel) {
    // Any channel other than Unreliable shares slot 0; OnUpdate maps the slots back the same way.
    auto& pack = writerPacks[channel == Channel::Unreliable ? 1 : 0];
    if (!pack) {
        Transport* t = transport();
        // Without a transport nothing leaves anyway; the threshold only shapes the batches.
        const std::int32_t threshold = t ? t->UnreliableSize() : 1195;
        // The threshold is fixed here for the life of the pack, and both channels use the same
        // one.
        pack = std::make_unique<NetworkWriterPack>(threshold);
    }
    return *pack;
}

bool NetworkPeer::IsValid(Transport* transport, ArraySegment segment, Channel channel) {
    // With no transport there is no maximum to break, so only the check for an empty batch can
    // fail.
    const std::int32_t max = transport ? transport->GetMaxPacketSize(channel) : INT32_MAX;
    if (segment.count > max) {
        Engine::Log::Error("发送消息大小不能超过" + std::to_string(max) + "。消息大小：" +
                           std::to_string(segment.count));
        return false;
    }
    if (segment.count == 0) {
        Engine::Log::Error("发送消息大小不能为零！");
        return false;
    }
    return true;
}

void NetworkPeer::OnUpdate() {
    // One pooled writer serves all batches. Its position goes back to 0 before each dequeue, or a
    // batch would be appended to the one before it.
    auto writer = NetworkWriter::Pop();
    for (std::size_t i = 0; i < writerPacks.size(); ++i) {
        auto& pack = writerPacks[i];
        if (!pack) continue;
        const Channel channel = i == 0 ? Channel::Reliable : Channel::Unreliable;
        writer->position = 0;
        while (pack->WriteDequeue(*writer)) {
            const ArraySegment batch = writer->ToArraySegment();
            // A batch that fails the check is logged and discarded, and the loop goes on with the
            // next.
            if (IsValid(batch, channel)) SendToTransport(batch, channel);
            writer->position = 0;
        }
    }
}

void NetworkPeer::Receive(ArraySegment batch, Channel channel, const Handlers& handlers, const bool& isLoadScene) {
    if (dropped) return;
    // The batch is queued before isLoadScene is looked at, so one that arrives during a scene load
    // is kept for a later call.
    if (!readerPack.ReadEnqueue(batch)) {
        ReportFault(ReceiveFault::CannotUnbatch, 0);
        Drop();
        return;
    }
    // What the handlers decode (object references above all) belongs to this connection's session.
    const PeerContext::DispatchScope scope(context());
    for (;;) {
        // isLoadScene is a reference and is read again for each message, because a handler may set
        // it; the messages after that one then stay in readerPack.
        if (isLoadScene) return;
        NetworkReader* reader = nullptr;
        double timeStamp = 0;
        if (!readerPack.ReadDequeue(reader, timeStamp)) {
            // Batches left over when no message can be read are reported, but the peer is not
            // dropped for them.
            if (!isLoadScene && readerPack.Count() > 0) ReportFault(ReceiveFault::Leftover, readerPack.Count());
            return;
        }
        // Too few bytes remain to hold a message id, so the batch cannot be read any further.
        if (reader->Residue() < NetworkConst::MessageSize) {
            ReportFault(ReceiveFault::NoId, 0);
            Drop();
            return;
        }
        // Set before the dispatch, so that the handler finds the time of its own batch here.
        remoteTime = timeStamp;
        std::uint16_t id = 0;
        if (!NetworkMessage::ReadMessage(*reader, id)) {
            ReportFault(ReceiveFault::InvalidType, 0);
            Drop();
            return;
        }
        const auto handler = handlers.find(id);
        if (handler == handlers.end()) {
            ReportFault(ReceiveFault::UnknownId, id);
            Drop();
            return;
        }
        // Asked before messagesIn is raised, so a refused message is not counted.
        if (!Admit(id)) [[unlikely]] {
            if (dropped) return;
            // Over budget: no time passes within a batch, so the rest of it is over budget too
            // (and its messages carry no lengths to skip them one by one).
            reader->position += reader->Residue();
            continue;
        }
        ++messagesIn;
        // The handler may empty the table, so the iterator is not used after this call.
        handler->second(this, *reader, channel);
        // A handler that failed dropped the peer: nothing more of its batch is handled. Nor after
        // one that stopped its manager (the table is empty then).
        if (dropped || handlers.empty()) return;
    }
}

void NetworkPeer::Drop() {
    // Set here as well as in the overrides, so Receive stops whatever a derived Disconnect does.
    dropped = true;
    Disconnect();
}

void NetworkPeer::ReportFault(ReceiveFault fault, std::uint64_t value) {
    switch (fault) {
        case ReceiveFault::CannotUnbatch:
            Engine::Log::Error("无法将读取消息合批!");
            break;
        case ReceiveFault::Leftover:
            Engine::Log::Error("读取器合批之后仍然还有次数残留！残留次数：" + std::to_string(value) + "\n");
            break;
        case ReceiveFault::NoId:
            Engine::Log::Error("网络消息应该有个开始的Id");
            break;
        case ReceiveFault::InvalidType:
            Engine::Log::Error("无效的网络消息类型！");
            break;
        case ReceiveFault::UnknownId:
            Engine::Log::Error("未知的网络消息Id：" + std::to_string(value));
            break;
    }
}

}  // namespace Corvane::Net
