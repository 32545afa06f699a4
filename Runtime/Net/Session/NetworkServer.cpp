#include <corvane/net/session/NetworkServer.h>

#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

NetworkServer::~NetworkServer() {
    while (!writeQueue.Empty()) NetworkWriter::Push(writeQueue.PopFront());
}

bool NetworkServer::isHost() const { return !standaloneConnection() && NetworkManager::Mode() == NetworkMode::Host; }

double NetworkServer::bufferTime() const {
    const SettingManager* s = setting();
    return sendRate() * (s ? s->bufferTimeMultiplier : 2.0);
}

void NetworkServer::Send(ArraySegment segment, Channel channel) {
    ++messagesOut;
    if (!isHost()) {
        GetWriterPack(channel).WriteEnqueue(segment, TimeManager::localTime());
        return;
    }
    // The server half of this process handles the message before Send returns.
    if (segment.count == 0) {
        Engine::Log::Error("发送消息大小不能为零！");
        return;
    }
    NetworkWriterPack& pack = GetWriterPack(channel);
    pack.WriteEnqueue(segment, TimeManager::localTime());
    auto writer = NetworkWriter::Pop();
    if (!pack.WriteDequeue(*writer)) {
        Engine::Log::Error("客户端不能获取写入器。");
        return;
    }
    if (ServerManager* server = NetworkManager::Server()) server->OnServerReceive(0, writer->ToArraySegment(), channel);
}

void NetworkServer::SendToTransport(ArraySegment segment, Channel channel) {
    if (Transport* t = transport()) t->ClientSend(segment, channel);
}

void NetworkServer::Disconnect() {
    isReady = false;
    dropped = true;
    if (!standaloneConnection())
        if (ClientManager* client = NetworkManager::Client()) client->isReady = false;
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
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{delivering};
    ClientManager* client = NetworkManager::Client();
    while (!writeQueue.Empty()) {
        std::unique_ptr<NetworkWriter> message = writeQueue.PopFront();
        NetworkWriterPack& pack = GetWriterPack(Channel::Reliable);
        pack.WriteEnqueue(message->ToArraySegment(), TimeManager::localTime());
        auto batch = NetworkWriter::Pop();
        if (pack.WriteDequeue(*batch) && client) client->OnClientReceive(batch->ToArraySegment(), Channel::Reliable);
        NetworkWriter::Push(std::move(message));
    }
}

void NetworkServer::OnSnapshotMessage(const SnapshotTime& snapshot) {
    SettingManager* s = setting();
    const float interval = sendRate();
    if (s && s->dynamicAdjustment)
        s->bufferTimeMultiplier =
            SnapshotUtils::DynamicAdjust(interval, deliveryTimeEma.deviation, s->dynamicAdjustmentTolerance);
    SnapshotUtils::InsertAndAdjust(snapshots, snapshot, localTimeline, localTimescale, interval, bufferTime(), driftEma,
                                   deliveryTimeEma, s ? s->Catchup() : CatchupSetting{});
}

void NetworkServer::UpdateInterpolation() {
    if (snapshots.Empty()) return;
    localTimeline += localTimescale * static_cast<double>(Engine::Time::unscaledDeltaTime());
    SnapshotUtils::StepInterpolation(snapshots, localTimeline);
}

}  // namespace Corvane::Net
