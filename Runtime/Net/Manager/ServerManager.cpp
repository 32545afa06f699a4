/*
 * Runs the server half of a session: a table of clients keyed by id, the transport callbacks that
 * add and remove entries, and the handlers for client messages. A connection removed from the
 * table moves to `retired` and lives until the next EarlyUpdate, since one of its own calls may
 * still be running. Loops that can trigger callbacks walk a copied list of pointers and recheck
 * each one with IsCurrent, because the table may change under them.
 */
#include "Net/Manager/ServerManager.h"

#include <string>

#include "Net/Entity/NetworkUtils.h"
#include "Net/Manager/TimeManager.h"
#include "Net/Transport/Transport.h"
#include "Platform/Log.h"

namespace Corvane::Net {

// True when there are no clients at all.
bool ServerManager::isReady() const {
    for (const auto& [id, connection] : clients)
        if (!connection->isReady) return false;
    return true;
}

// Compares the pointer as well as the id, since an id may have been taken over by a newer
// connection during a loop. The argument is dereferenced, so it must still be alive; `retired`
// sees to that for clients dropped in the current frame.
bool ServerManager::IsCurrent(const NetworkClient* connection) const {
    const auto found = clients.find(connection->clientId);
    return found != clients.end() && found->second.get() == connection;
}

std::uint64_t ServerManager::messagesIn() const {
    // Counts of departed clients stay in the total, so it does not drop when one leaves: 10 from a
    // departed client and 5 from a present one give 15.
    std::uint64_t total = retiredIn;
    for (const auto& [id, connection] : clients) total += connection->messagesIn;
    return total;
}

std::uint64_t ServerManager::messagesOut() const {
    std::uint64_t total = retiredOut;
    for (const auto& [id, connection] : clients) total += connection->messagesOut;
    return total;
}

void ServerManager::AttachTransport(bool attach) {
    Transport* transport = NetworkManager::Transport();
    if (!transport) return;
    const Engine::Delegate<std::int32_t> connected(this, &ServerManager::OnServerConnected);
    const Engine::Delegate<std::int32_t> disconnected(this, &ServerManager::OnServerDisconnected);
    const Engine::Delegate<std::int32_t, ArraySegment, Channel> received(this, &ServerManager::OnServerReceive);
    if (attach) {
        transport->OnServerConnected.Add(connected);
        transport->OnServerDisconnected.Add(disconnected);
        transport->OnServerReceive.Add(received);
    } else {
        transport->OnServerConnected.Remove(connected);
        transport->OnServerDisconnected.Remove(disconnected);
        transport->OnServerReceive.Remove(received);
    }
}

// With `isListen` false the transport is not started, though its callbacks are still attached. On
// a server that is already active the setup is skipped, so its clients and counters stay as they
// are.
void ServerManager::StartServer(bool isListen) {
    if (isListen)
        if (Transport* transport = NetworkManager::Transport()) transport->StartServer();
    if (!isActive) {
        isActive = true;
        clients.clear();
        retiredIn = retiredOut = 0;
        Register();
        AttachTransport(true);
        if (TimeManager* time = NetworkManager::Time()) time->Reset();
    }
    SpawnObjects();
}

void ServerManager::StopServer() {
    if (!isActive) return;
    Engine::Log::Info("停止服务器。");
    // Cleared first, so a StopServer called from a callback below returns at once.
    isActive = false;
    copies.clear();
    // Disconnecting can erase entries from `clients`, which would break a loop running over the
    // map itself.
    for (const auto& [id, connection] : clients) copies.push_back(connection.get());
    for (NetworkClient* connection : copies) {
        // The transport may already have reported this client while an earlier one was dropped.
        if (!IsCurrent(connection)) continue;
        const std::int32_t id = connection->clientId;
        connection->Disconnect();
        // The host's local client, id 0, is not removed here and goes with the leftovers below. If
        // Disconnect already led to the removal, this call finds no entry and returns.
        if (id != 0) OnServerDisconnected(id);
    }
    copies.clear();
    if (Transport* transport = NetworkManager::Transport()) transport->StopServer();
    // Detached only after the transport has stopped, so disconnects it reports while stopping
    // still reach this manager.
    AttachTransport(false);
    // Leaves null pointers in the table until clear() runs below; nothing may walk `clients` in
    // between.
    for (auto& [id, connection] : clients) retired.push_back(std::move(connection));
    spawns.clear();
    clients.clear();
    messages.clear();
    sendTime = 0;
    objectId = 0;
    isLoadScene = false;
}

void ServerManager::Register() {
    Register<EntityMessage>([this](NetworkClient& c, const EntityMessage& m) { OnEntityByServer(c, m); });
    Register<SetReadyMessage>([this](NetworkClient& c, const SetReadyMessage& m) { OnSetReadyByServer(c, m); });
    Register<ServerRpcMessage>(
        [this](NetworkClient& c, const ServerRpcMessage& m, Channel channel) { OnServerRpcByServer(c, m, channel); });
    Register<PingMessage>([this](NetworkClient& c, const PingMessage& m) { OnPingByServer(c, m); });
    Register<SnapshotMessage>([this](NetworkClient& c, const SnapshotMessage& m) { OnSnapshotByServer(c, m); });
}

void ServerManager::OnServerConnected(std::int32_t clientId) {
    // Id 0 is reserved for the host's local client, which enters through OnClientConnect directly.
    if (clientId == 0) {
        Engine::Log::Error("无效的客户端连接。客户端：0");
        if (Transport* transport = NetworkManager::Transport()) transport->ServerDisconnect(0);
        return;
    }
    NetworkManager* manager = NetworkManager::Instance();
    const std::uint32_t limit = manager ? manager->connection : 100;
    // The host's local client counts towards the limit: with a limit of 2, a host and one remote
    // client fill the server. An id already in the table is refused too.
    if (clients.count(clientId) != 0 || clients.size() >= limit) {
        if (Transport* transport = NetworkManager::Transport()) transport->ServerDisconnect(clientId);
        return;
    }
    OnClientConnect(std::make_unique<NetworkClient>(clientId));
}

void ServerManager::OnClientConnect(std::unique_ptr<NetworkClient> connection) {
    // Taken before ownership moves into the table. When the id is already present, the method
    // returns without touching this pointer, as the new connection may be gone by then.
    NetworkClient* added = connection.get();
    if (!clients.emplace(connection->clientId, std::move(connection)).second) return;
    added->isSpawn = true;
    OnConnect(added);
}

void ServerManager::OnServerDisconnected(std::int32_t clientId) {
    const auto found = clients.find(clientId);
    if (found == clients.end()) return;
    NetworkClient* connection = found->second.get();
    // Runs while the client is still in the table, so listeners can look it up.
    OnDisconnect(connection);
    // Objects owned by this client are destroyed by the networked-object layer through
    // OnDisconnect; the table entry goes now.
    const auto again = clients.find(clientId);
    if (again == clients.end() || again->second.get() != connection) return;
    // Added to the totals before the entry goes, so messagesIn() and messagesOut() keep counting
    // this client.
    retiredIn += connection->messagesIn;
    retiredOut += connection->messagesOut;
    retired.push_back(std::move(again->second));
    clients.erase(again);
}

void ServerManager::OnServerReceive(std::int32_t clientId, ArraySegment batch, Channel channel) {
    const auto found = clients.find(clientId);
    if (found == clients.end()) {
        Engine::Log::Error("服务器接收到消息。未知的客户端：" + std::to_string(clientId));
        return;
    }
    found->second->Receive(batch, channel, messages, isLoadScene);
}

// Only the change to not ready is announced to the client; becoming ready sends nothing from here.
void ServerManager::SetReady(NetworkClient& connection, bool ready) {
    if (ready) {
        connection.isReady = true;
        // Spawn messages for the spawned objects are sent by the networked-object layer.
        return;
    }
    connection.isReady = false;
    connection.Send(NotReadyMessage(), Channel::Reliable);
}

void ServerManager::SpawnObjects() {
    if (!isActive) {
        Engine::Log::Error("服务器不是活跃的。");
        return;
    }
}

void ServerManager::OnEntityByServer(NetworkClient&, const EntityMessage& message) {
    // Unknown objects are ignored; known ones are handed to the object by the networked-object layer.
    if (spawns.find(message.objectId) == spawns.end()) return;
}

void ServerManager::OnSetReadyByServer(NetworkClient& connection, const SetReadyMessage&) {
    // Marked ready first, so SpawnPrefab and the OnSetReady listeners already see a ready
    // connection.
    SetReady(connection, true);
    if (NetworkManager* manager = NetworkManager::Instance()) manager->SpawnPrefab(connection);
    OnSetReady(&connection);
}

void ServerManager::OnServerRpcByServer(NetworkClient& connection, const ServerRpcMessage& message, Channel channel) {
    if (!connection.isReady) {
        // An unreliable call that arrives before the client is ready is dropped without a log
        // entry.
        if (channel == Channel::Reliable) Engine::Log::Warning("接收到 ServerRpc 但客户端没有准备就绪");
        return;
    }
    if (spawns.find(message.objectId) == spawns.end()) {
        Engine::Log::Warning("没有找到发送 ServerRpc 的对象。对象网络Id：" + std::to_string(message.objectId));
        return;
    }
}

void ServerManager::OnPingByServer(NetworkClient& connection, const PingMessage& message) {
    // The time is echoed unchanged, so the client gets back its own value and the server's clock
    // plays no part.
    connection.Send(PongMessage(message.clientTime), Channel::Unreliable);
}

void ServerManager::OnSnapshotByServer(NetworkClient& connection, const SnapshotMessage&) {
    // Pairs the remote timestamp of the current batch with the local time, just as the client does
    // for the server's snapshots.
    connection.OnSnapshotMessage(SnapshotTime(connection.remoteTime, TimeManager::localTime()));
}

void ServerManager::EarlyUpdate() {
    retired.clear();
    if (Transport* transport = NetworkManager::Transport()) transport->ServerEarlyUpdate();
    // Runs after the transport update, so clients dropped there are already out of the table and
    // snapshots handled there are taken into account.
    for (auto& [id, connection] : clients) connection->UpdateInterpolation();
}

void ServerManager::AfterUpdate() {
    NetworkManager* manager = NetworkManager::Instance();
    const double interval = manager ? manager->sendRate() : NetworkManager::SendRate();
    // Client queues are flushed inside Broadcast, so a queued pong waits for the next heartbeat.
    // Broadcasting before ServerAfterUpdate lets the flushed batches go out in the same frame.
    if (isActive && NetworkUtils::HeartBeat(TimeManager::localTime(), interval, sendTime)) Broadcast();
    if (Transport* transport = NetworkManager::Transport()) transport->ServerAfterUpdate();
}

void ServerManager::Broadcast() {
    copies.clear();
    for (const auto& [id, connection] : clients) copies.push_back(connection.get());
    for (NetworkClient* connection : copies) {
        if (!IsCurrent(connection)) continue;
        // Clients that are not ready get no snapshot but are still flushed below, so a queued
        // NotReadyMessage can leave.
        if (connection->isReady) {
            connection->Send(SnapshotMessage(), Channel::Unreliable);
            BroadcastToClient(*connection);
        }
        // Checked again in case sending dropped this client.
        if (IsCurrent(connection)) connection->OnUpdate();
    }
    copies.clear();
}

void ServerManager::BroadcastToClient(NetworkClient&) {
    // Entity changes of the spawned objects are serialized by the networked-object layer.
}

}  // namespace Corvane::Net
