/*
 * Runs the server half of a session around two tables: connections by client id and spawned
 * objects by object id. A client enters through OnServerConnected, receives the existing objects
 * when it reports ready, gets state from Broadcast on each send tick, and loses its objects in
 * OnServerDisconnected. With interest management, a Visibility object decides who hears of which
 * object. Callbacks may change the tables, so many loops walk copies, and connections that leave
 * are parked in retired until the next EarlyUpdate.
 */
#include <corvane/net/managers/ServerManager.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkUtils.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

// True as well when no client is connected.
bool ServerManager::isReady() const {
    for (const auto& [id, connection] : clients)
        if (!connection->isReady) return false;
    return true;
}

// Compares the pointer, not just the id, because a new connection may have taken the same id. It
// reads the connection, which must therefore still exist; retired keeps those that left alive
// until the next EarlyUpdate.
bool ServerManager::IsCurrent(const NetworkClient* connection) const {
    const auto found = clients.find(connection->clientId);
    return found != clients.end() && found->second.get() == connection;
}

std::uint64_t ServerManager::messagesIn() const {
    // Starts from the counts of connections that left through OnServerDisconnected, so the total
    // does not drop when one goes.
    std::uint64_t total = retiredIn;
    for (const auto& [id, connection] : clients) total += connection->messagesIn;
    return total;
}

std::uint64_t ServerManager::messagesOut() const {
    std::uint64_t total = retiredOut;
    for (const auto& [id, connection] : clients) total += connection->messagesOut;
    return total;
}

// A context of its own comes first, which lets a server manager run apart from the process's
// default session.
NetContext* ServerManager::network() const { return context ? context : NetContext::Default(); }

Transport* ServerManager::transport() const {
    const NetContext* own = network();
    return own ? own->transport() : nullptr;
}

const SettingManager* ServerManager::settings() const {
    const NetContext* own = network();
    return own ? own->settings() : nullptr;
}

bool ServerManager::isHost() const {
    const NetContext* own = network();
    return own && own->isHost();
}

// Adding and removing build the delegates from the same object and methods, so Remove matches what
// Add put in. StartServer and StopServer call this in pairs; attaching twice would have each event
// handled twice.
void ServerManager::AttachTransport(bool attach) {
    Transport* transport = this->transport();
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

void ServerManager::StartServer(bool isListen) {
    NetContext* own = network();
    if (isListen)
        if (Transport* transport = this->transport()) {
            // The context cannot be null here, since transport() obtained its pointer through it.
            transport->maxConnections = own->connectionLimit();
            transport->StartServer();
        }
    // A call while the server already runs may still open the transport, but it must not wipe the
    // tables or register the handlers again.
    if (!isActive) {
        isActive = true;
        clients.clear();
        retiredIn = retiredOut = 0;
        const SettingManager* setting = settings();
        if (setting && setting->interestManagement) {
            interest = std::make_unique<Visibility>(*this);
        } else {
            // Drops what an earlier run may have left. The setting is read only at this point, so
            // changing it takes effect at the next start.
            interest.reset();
        }
        budget.Clear();
        Register();
        AttachTransport(true);
        if (TimeManager* time = own ? own->time() : nullptr) time->Reset();
    }
    SpawnObjects();
}

void ServerManager::StopServer() {
    if (!isActive) return;
    Engine::Log::Info("停止服务器。");
    // Taken before isActive changes, because the mode no longer says host once the server is
    // inactive.
    const bool host = isHost();
    // Cleared first, so that a callback calling StopServer again returns at once and Spawn refuses
    // new objects during the shutdown.
    isActive = false;
    copies.clear();
    for (const auto& [id, connection] : clients) copies.push_back(connection.get());
    for (NetworkClient* connection : copies) {
        // The transport may already have reported this client while an earlier one was dropped.
        if (!IsCurrent(connection)) continue;
        const std::int32_t id = connection->clientId;
        connection->Disconnect();
        if (id != 0) OnServerDisconnected(id);
    }
    copies.clear();
    // Stopped while the handlers are still attached, so a disconnect reported during the stop
    // still reaches them.
    if (Transport* transport = this->transport()) transport->StopServer();
    AttachTransport(false);
    // Parked instead of freed: the stop may have been called from a handler that is still using
    // its connection.
    for (auto& [id, connection] : clients) retired.push_back(std::move(connection));
    // The objects still spawned forget this run of the server: the next run hands out ids from 1
    // again, and an old object keeping its id would answer for a new one (a destroy of it would
    // take the new one's entry) and would never be spawned again as a scene object.
    std::vector<NetworkObject*> objects;
    // Gathered before the table is emptied, so the callbacks below cannot disturb the loop.
    for (const auto& [id, object] : spawns) objects.push_back(object.get());
    spawns.clear();
    for (NetworkObject* object : objects) {
        // The callback of an earlier object may have destroyed this one.
        if (!Engine::Object::IsAlive(object)) continue;
        if (host) StopForHost(*object, true);
        // Called before Reset, so the callback still sees the object's network id.
        object->OnStopServer();
        object->Reset();
    }
    clients.clear();
    // Not cleared in place: this may run inside one of the table's own handlers.
    retiredMessages.push_back(std::move(messages));
    // A moved-from table is valid but its content is unspecified; this makes it empty for the next
    // Register.
    messages.clear();
    sendTime = 0;
    objectId = 0;
    isLoadScene = false;
    if (interest) interest->Clear();
    budget.Clear();
    frame.clear();
}

// Fills the table that incoming messages are dispatched through. StopServer takes the table away,
// so each run registers anew. The server call's handler also gets the channel, because it treats
// the two kinds differently.
void ServerManager::Register() {
    Register<EntityMessage>([this](NetworkClient& c, const EntityMessage& m) { OnEntityByServer(c, m); });
    Register<SetReadyMessage>([this](NetworkClient& c, const SetReadyMessage& m) { OnSetReadyByServer(c, m); });
    Register<ServerRpcMessage>(
        [this](NetworkClient& c, const ServerRpcMessage& m, Channel channel) { OnServerRpcByServer(c, m, channel); });
    Register<PingMessage>([this](NetworkClient& c, const PingMessage& m) { OnPingByServer(c, m); });
    Register<SnapshotMessage>([this](NetworkClient& c, const SnapshotMessage& m) { OnSnapshotByServer(c, m); });
}

void ServerManager::OnServerConnected(std::int32_t clientId) {
    // Id 0 is not accepted from the transport; such a connection is dropped before it can enter
    // the table.
    if (clientId == 0) {
        Engine::Log::Error("无效的客户端连接。客户端：0");
        if (Transport* transport = this->transport()) transport->ServerDisconnect(0);
        return;
    }
    NetContext* own = network();
    const std::uint32_t limit = own ? own->connectionLimit() : 100;
    // Each entry counts towards the limit: with a limit of 100, a client arriving at 99 entries is
    // let in and one arriving at 100 is dropped. An id already in the table is refused too.
    if (!own || clients.count(clientId) != 0 || clients.size() >= limit) {
        if (Transport* transport = this->transport()) transport->ServerDisconnect(clientId);
        return;
    }
    OnClientConnect(std::make_unique<NetworkClient>(clientId, *own));
}

// Runs a game callback without letting its exceptions out, so the caller's remaining table work is
// done whatever the callback throws. Something not derived from std::exception is logged under a
// general text.
template <class... A>
void ServerManager::RaiseGuarded(Engine::CallbackList<A...>& list, A... arguments) {
    try {
        list(arguments...);
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
    } catch (...) {
        Engine::Log::Exception(std::runtime_error("unknown exception in a server callback"));
    }
}

void ServerManager::OnClientConnect(std::unique_ptr<NetworkClient> connection) {
    // Kept because ownership moves into the table on the next line.
    NetworkClient* added = connection.get();
    // An id already in use makes emplace fail; the new connection is then discarded without a
    // callback.
    if (!clients.emplace(connection->clientId, std::move(connection)).second) return;
    // Arms the player spawn, which happens later, when the client reports ready.
    added->isSpawn = true;
    RaiseGuarded(OnConnect, added);
}

void ServerManager::OnServerDisconnected(std::int32_t clientId) {
    const auto found = clients.find(clientId);
    if (found == clients.end()) return;
    NetworkClient* connection = found->second.get();
    // The leaving client's objects and its entry go whatever the game's callback does.
    RaiseGuarded(OnDisconnect, connection);
    // Collected first, because Destroy erases from the table being walked.
    std::vector<NetworkObject*> owned;
    for (const auto& [id, object] : spawns)
        if (object && object->connection == connection) owned.push_back(object.get());
    for (NetworkObject* object : owned) Destroy(*object);
    // Looked up again: the callback or the destroyed objects may have removed or replaced this
    // entry, which would make the first iterator unusable.
    const auto again = clients.find(clientId);
    if (again == clients.end() || again->second.get() != connection) return;
    if (interest) interest->OnNotReady(*connection);
    budget.ForgetClient(clientId);
    retiredIn += connection->messagesIn;
    retiredOut += connection->messagesOut;
    // Parked, not freed, because this may run while the connection is still handling a message.
    retired.push_back(std::move(again->second));
    clients.erase(again);
}

void ServerManager::OnServerReceive(std::int32_t clientId, ArraySegment batch, Channel channel) {
    const auto found = clients.find(clientId);
    if (found == clients.end()) {
        ClientLog::Error(ClientLogKind::UnknownClient,
                         [&] { return "服务器接收到消息。未知的客户端：" + std::to_string(clientId); });
        return;
    }
    found->second->Receive(batch, channel, messages, isLoadScene);
}

void ServerManager::SetReady(NetworkClient& connection, bool ready) {
    if (ready) {
        // A ready client has every spawn already: sending them again would only duplicate them.
        if (connection.isReady) return;
        // Set before any spawn goes out, so code that runs meanwhile already treats the client as
        // ready.
        connection.isReady = true;
        if (interest) {
            interest->OnReady(connection);
            return;
        }
        // A copy: a spawn message may not change the table, but game callbacks might.
        std::vector<NetworkObject*> objects;
        for (const auto& [id, object] : spawns) objects.push_back(object.get());
        for (NetworkObject* object : objects)
            if (Engine::Object::IsAlive(object) && object->sceneObject()->selfActive())
                SendSpawnMessage(connection, *object);
        return;
    }
    // From here on the broadcasts and client calls pass this connection over until it reports
    // ready again.
    connection.isReady = false;
    if (interest) interest->OnNotReady(connection);
    connection.Send(NotReadyMessage(), Channel::Reliable);
}

// Spawns the scene's own network objects that have no id yet. Objects already spawned are skipped,
// so it can be called again after each scene load or start.
void ServerManager::SpawnObjects() {
    if (!isActive) {
        Engine::Log::Error("服务器不是活跃的。");
        return;
    }
    // A copy, since activating or spawning an object can run code that creates or destroys others.
    const std::vector<NetworkObject*> all = NetworkObject::All();
    for (NetworkObject* object : all) {
        if (!Engine::Object::IsAlive(object) || !object->sceneObject()) continue;
        if (!NetworkUtils::IsSceneObject(*object) || object->objectId != 0) continue;
        Engine::SceneObject* go = object->sceneObject();
        go->SetActive(true);
        Engine::Transform* parent = go->transform()->parent();
        // An object below an inactive parent is switched on but not spawned. It keeps id 0, so a
        // later call considers it again.
        if (!parent || parent->sceneObject()->activeInTree()) Spawn(go, object->connection);
    }
}

// Registers an object under a new id and announces it to ready clients, or to those the visibility
// picks. A null owner means that no client owns it.
void ServerManager::Spawn(Engine::SceneObject* go, NetworkClient* owner) {
    if (!isActive) {
        Engine::Log::Error("服务器不是活跃的。");
        return;
    }
    NetworkObject* object = go ? go->GetComponent<NetworkObject>() : nullptr;
    if (!object) {
        Engine::Log::Error("生成对象 " + (go ? go->name() : std::string("null")) + " 没有 NetworkObject 组件");
        return;
    }
    // A fresh object passes because its id is 0, which NextObjectId never hands out.
    if (spawns.find(object->objectId) != spawns.end()) {
        Engine::Log::Warning("网络对象 " + go->name() + " 已经被生成。");
        return;
    }
    object->connection = owner;
    NetContext* own = network();
    object->context = own;
    // The host's local client shares this very object, so its owner flag is set here.
    if (isHost() && owner && owner->clientId == NetworkConst::HostId) object->isOwner = true;
    if (!object->isServer && object->objectId == 0) {
        object->objectId = NextObjectId();
        object->isServer = true;
        object->isClient = own && own->clientActive();
        // Entered in the table before OnStartServer, so that code in the callback can already find
        // the object by id.
        spawns[object->objectId] = object;
        object->OnStartServer();
    }
    // The visibility decides who is sent the object; nothing is sent to everyone here.
    if (interest) {
        interest->OnSpawn(*object);
        return;
    }
    copies.clear();
    for (const auto& [id, connection] : clients) copies.push_back(connection.get());
    // A separate list, because copies is shared scratch space that a nested call would overwrite.
    const std::vector<NetworkClient*> targets = copies;
    copies.clear();
    for (NetworkClient* connection : targets)
        if (IsCurrent(connection) && connection->isReady) SendSpawnMessage(*connection, *object);
}

std::uint32_t ServerManager::NextObjectId() {
    // After 2^32 - 1 spawns the ids wrap; one still in use must not be handed out twice.
    do {
        // Increments first, so a run starts at 1. After 4294967295 the counter wraps to 0, which
        // is skipped; if 1 is still in use, 2 is tried next.
        ++objectId;
    } while (objectId == 0 || spawns.count(objectId) != 0);
    return objectId;
}

// Removes the entry only if it is this very object, and tells the caller whether it was. Despawn
// and Destroy announce nothing when it returns false.
bool ServerManager::Forget(NetworkObject& object) {
    const auto found = spawns.find(object.objectId);
    if (found == spawns.end() || found->second.identity() != &object) return false;
    spawns.erase(found);
    return true;
}

// A player counts only while it is in the spawn table, still belongs to this connection and is not
// being destroyed. SpawnPrefab uses the answer to decide whether a new one is due.
bool ServerManager::HasPlayer(const NetworkClient& connection) const {
    if (!connection.playerObject) return false;
    for (const auto& [id, object] : spawns)
        if (object == connection.playerObject && object->connection == &connection && !object->isDestroy) return true;
    return false;
}

void ServerManager::SendSpawnMessage(NetworkClient& connection, NetworkObject& object) {
    auto owner = NetworkWriter::Pop();
    auto observer = NetworkWriter::Pop();
    SpawnMessage message;
    message.isOwner = object.connection == &connection;
    message.objectId = object.objectId;
    message.sceneId = object.sceneId;
    if (!object.assetId.empty()) message.assetId = object.assetId;
    const Engine::Transform* transform = object.transform();
    // Local values, so they are relative to the object's parent.
    message.position = transform->localPosition();
    message.rotation = transform->localRotation();
    message.localScale = transform->localScale();
    if (!object.entities.empty()) {
        // One call fills both writers; the receiver then gets the owner's or the observers'
        // version. The segment refers to the writer's bytes, so the message has to go out before
        // the writers leave scope.
        object.ServerSerialize(true, *owner, *observer);
        message.segment = message.isOwner ? owner->ToArraySegment() : observer->ToArraySegment();
    }
    SendLifecycle(connection, message);
}

// The host state is a parameter because StopServer calls this after isActive is already false,
// when isHost() would no longer answer correctly.
void ServerManager::StopForHost(NetworkObject& object, bool host) {
    if (!host) return;
    object.OnStopClient();
    // Cleared before the notification, so the callback sees that authority is gone.
    object.isOwner = false;
    object.OnNotifyAuthority();
    if (NetContext* own = network()) own->ClientForget(object);
}

void ServerManager::DeliverToHost() {
    // Called once the despawn or destroy message is queued and before StopForHost; without a local
    // client there is nothing to deliver.
    if (!isHost()) return;
    // What the local client still has queued (a call made just before a despawn or destroy)
    // reaches it while it still holds the object, as it reaches remote clients first.
    if (NetworkServer* local = network()->clientConnection()) local->LocalUpdate();
}

void ServerManager::Despawn(NetworkObject& object) {
    // Only the object registered under its id: one left from an earlier run of the server (reset
    // to id 0) or holding a stale id would otherwise take another object's entry.
    if (!Forget(object)) return;
    for (NetworkClient* connection : Audience(object, true)) {
        Engine::Log::Info("服务器为客户端 " + std::to_string(connection->clientId) + " 重置 " +
                          object.sceneObject()->name());
        SendLifecycle(*connection, DespawnMessage(object.objectId));
    }
    DeliverToHost();
    StopForHost(object, isHost());
    object.OnStopServer();
    // The scene object itself remains, inactive. With its id reset, a scene object can be spawned
    // again by SpawnObjects.
    object.sceneObject()->SetActive(false);
    // Last, because the messages above need the object's id.
    object.Reset();
}

void ServerManager::Destroy(NetworkObject& object) {
    // As in Despawn: clients hear only of the object that is the entry under its id; another
    // one is just destroyed here.
    const bool spawned = Forget(object);
    // Set before anything is sent, so that a frame already built skips the object and HasPlayer
    // stops counting it.
    object.isDestroy = true;
    if (spawned) {
        for (NetworkClient* connection : Audience(object, true))
            SendLifecycle(*connection, DestroyMessage(object.objectId));
        DeliverToHost();
        StopForHost(object, isHost());
        object.OnStopServer();
    }
    // Also reached for an object that was never spawned.
    Engine::Object::Destroy(object.sceneObject());
}

// Moves an object to another connection, or to none when owner is null; each receiver is then told
// that it does not own it. Objects not in the spawn table are refused.
void ServerManager::SetOwner(NetworkObject& object, NetworkClient* owner) {
    const auto found = spawns.find(object.objectId);
    if (found == spawns.end() || found->second != &object || object.isDestroy) {
        Engine::Log::Warning("转移权限的网络对象 " + object.sceneObject()->name() + " 没有被生成。");
        return;
    }
    if (owner && !IsCurrent(owner)) return;  // a connection that has left owns nothing
    if (object.connection == owner) return;
    object.connection = owner;
    object.OnOwnerChanged();
    // Under interest management a new owner that does not see the object yet gets its spawn,
    // which says that it owns it, with the next update of the views.
    for (NetworkClient* connection : Audience(object, false))
        SendLifecycle(*connection, OwnerMessage(object.objectId, connection == owner));
    // A host's local client shares the object: its flag changes here, not through the message.
    if (isHost() && object.isClient) {
        object.isOwner = owner && owner->clientId == NetworkConst::HostId;
        object.OnNotifyAuthority();
    }
}

// Lists the connections to tell about an object. Pass forget only when the object is leaving,
// because it also erases the object's send history and its visibility entry. Without interest
// management this is each connected client, ready or not.
std::vector<NetworkClient*> ServerManager::Audience(const NetworkObject& object, bool forget) {
    if (forget) budget.ForgetObject(object.objectId);
    if (!interest) {
        std::vector<NetworkClient*> all;
        all.reserve(clients.size());
        for (const auto& [id, connection] : clients) all.push_back(connection.get());
        return all;
    }
    if (forget) return interest->Forget(object);
    return interest->Observers(object.objectId);
}

// Without interest management each client sees each object.
bool ServerManager::Sees(const NetworkClient& connection, const NetworkObject& object) const {
    return !interest || interest->Observes(connection, object.objectId);
}

void ServerManager::SetVisibility(const NetworkObject& object, VisibilityMode mode) {
    // Has no effect without interest management; the mode is not remembered for later.
    if (interest) interest->SetMode(object, mode);
}

void ServerManager::SendClientRpc(const NetworkObject& object, const ClientRpcMessage& message, Channel channel) {
    if (encodePerClient) {
        for (const auto& [id, connection] : clients)
            if (connection->isReady) connection->InvokeRpc(message, channel);
        return;
    }
    // The message is encoded once into a reused buffer, so the segment is good only until the next
    // call rewinds it.
    rpcBytes.position = 0;
    rpcBytes.Write<ClientRpcMessage>(message);
    const ArraySegment encoded = rpcBytes.ToArraySegment();
    const SettingManager* setting = settings();
    if (channel == Channel::Unreliable && setting && setting->sendBudgetBytes > 0) {
        // The queue copies the bytes, so the buffer may be reused at once. Delivery waits for the
        // next Broadcast, where each client gets what fits its budget.
        budget.Queue(object.objectId, encoded);
        return;
    }
    if (interest) {
        for (NetworkClient* connection : interest->Observers(object.objectId))
            if (connection->isReady) connection->InvokeRpc(encoded, channel);
        return;
    }
    for (const auto& [id, connection] : clients)
        if (connection->isReady) connection->InvokeRpc(encoded, channel);
}

void ServerManager::OnEntityByServer(NetworkClient& connection, const EntityMessage& message) {
    const auto found = spawns.find(message.objectId);
    if (found == spawns.end() || !found->second || found->second->isDestroy) return;
    NetworkObject& object = *found->second;
    // Only the owning connection may write an object's state.
    if (object.connection != &connection) {
        ClientLog::Warning(ClientLogKind::EntityNoAuthority, [&] {
            return "网络对象 Corvane.Net.NetworkClient 为 " + object.sceneObject()->name() + " 发送的 EntityMessage 没有权限";
        });
        return;
    }
    auto reader = NetworkReader::Pop(message.segment);
    if (!object.ServerDeserialize(*reader)) {
        ClientLog::Warning(ClientLogKind::EntityUndecodable, [&] {
            return "无法反序列化对象：" + object.sceneObject()->name() + "。对象Id：" + std::to_string(object.objectId);
        });
        // State that cannot be decoded ends the connection, not just this message.
        connection.Disconnect();
    }
}

void ServerManager::OnSetReadyByServer(NetworkClient& connection, const SetReadyMessage&) {
    if (connection.isReady) {
        ClientLog::Warning(ClientLogKind::AlreadyReady, [&] {
            return "client " + std::to_string(connection.clientId) + " sent SetReadyMessage while ready: ignored";
        });
        return;
    }
    // The client first gets the objects that already exist, then its player, which reaches it as a
    // normal spawn because it is now ready. The game's callback comes last and can count on both
    // steps having run.
    SetReady(connection, true);
    if (NetContext* own = network()) own->SpawnPlayer(connection);
    RaiseGuarded(OnSetReady, &connection);
}

void ServerManager::OnServerRpcByServer(NetworkClient& connection, const ServerRpcMessage& message, Channel channel) {
    if (!connection.isReady) {
        // An unreliable call from a client that is not ready is dropped without a log entry.
        if (channel == Channel::Reliable)
            ClientLog::Warning(ClientLogKind::RpcNotReady, [] { return std::string("接收到 ServerRpc 但客户端没有准备就绪"); });
        return;
    }
    const auto found = spawns.find(message.objectId);
    if (found == spawns.end() || !found->second) {
        ClientLog::Warning(ClientLogKind::RpcNoObject, [&] {
            return "没有找到发送 ServerRpc 的对象。对象网络Id：" + std::to_string(message.objectId);
        });
        return;
    }
    NetworkObject& object = *found->second;
    // The method's hash tells whether it needs ownership. A method that does not may be called by
    // any ready client.
    if (NetworkRpc::HasAuthority(message.methodHash) && object.connection != &connection) {
        ClientLog::Warning(ClientLogKind::RpcNotVerified, [&] {
            return "接收到 ServerRpc 但对象没有通过验证。对象网络Id：" + std::to_string(message.objectId);
        });
        return;
    }
    auto reader = NetworkReader::Pop(message.segment);
    // Stored before the call, so it is current while the method runs.
    rpcChannel = channel;
    object.InvokeRpcMessage(message.serialId, message.methodHash, RpcType::ServerRpc, *reader, &connection);
}

void ServerManager::OnPingByServer(NetworkClient& connection, const PingMessage& message) {
    // Echoes the client's own time, so the client can measure the round trip without a shared
    // clock.
    connection.Send(PongMessage(message.clientTime), Channel::Unreliable);
}

void ServerManager::OnSnapshotByServer(NetworkClient& connection, const SnapshotMessage&) {
    // The batch time is the client's: a non-finite one would stop its timeline for good.
    if (!std::isfinite(connection.remoteTime)) return;
    // Pairs the client's send time with the local arrival time.
    connection.OnSnapshotMessage(SnapshotTime(connection.remoteTime, LocalTime()));
}

void ServerManager::EarlyUpdate() {
    // Freed before the transport is polled: what this frame's events retire then stays alive until
    // the next frame.
    retired.clear();
    retiredMessages.clear();
    if (Transport* transport = this->transport()) transport->ServerEarlyUpdate();
    for (auto& [id, connection] : clients) connection->UpdateInterpolation();
}

void ServerManager::AfterUpdate() {
    const NetContext* own = network();
    const double interval = own ? own->sendInterval() : SendIntervalOf(30);
    // Frames between send ticks broadcast nothing. At 30 ticks the interval is 1/30 s, so at 60
    // frames per second about every second frame sends.
    if (isActive && NetworkUtils::HeartBeat(LocalTime(), interval, sendTime)) Broadcast();
    // Comes after the broadcast, so the transport's step can handle this tick's data in the same
    // frame.
    if (Transport* transport = this->transport()) transport->ServerAfterUpdate();
}

void ServerManager::Broadcast() {
    // Frame numbers from 1: tick 0 is the cache's empty state.
    const auto tick = static_cast<std::int32_t>(Engine::Time::frameCount() + 1);
    const SettingManager* setting = settings();
    // The first ready client has the frame built and later ones share it, so a tick without ready
    // clients serializes nothing.
    frameBuilt = false;
    if (interest && !encodePerClient) {
        VisibilitySetting view;
        if (setting) view = {setting->interestCellSize, setting->interestViewRadius, setting->interestHysteresis};
        // The views are refreshed before the loop, so the clients of one tick are served from the
        // same state.
        interest->Update(view);
    }
    // INT64_MAX stands for no budget, the case when there are no settings or the budget is 0.
    const std::int64_t room = setting && setting->sendBudgetBytes > 0 ? setting->sendBudgetBytes : INT64_MAX;
    const std::uint32_t maxTicks = setting ? setting->sendBudgetMaxTicks : 8;
    copies.clear();
    for (const auto& [id, connection] : clients) copies.push_back(connection.get());
    for (NetworkClient* connection : copies) {
        // Serving an earlier client may have made this one leave.
        if (!IsCurrent(connection)) continue;
        if (connection->isReady) {
            if (encodePerClient) {
                connection->Send(SnapshotMessage(), Channel::Unreliable);
                BroadcastToClient(*connection);
            } else {
                connection->SendInPlace(SnapshotMessage(), Channel::Unreliable);
                if (!frameBuilt) BuildFrame(tick);
                SendFrame(*connection);
                if (!budget.empty()) DeliverBudget(*connection, tick, room, maxTicks);
            }
        }
        // Checked again because the sends above may have ended this connection.
        if (IsCurrent(connection)) {
            connection->OnUpdate();
            connection->DropIfQueueFull();
        }
    }
    copies.clear();
    // Calls that did not fit are discarded here, not carried over to the next tick.
    budget.EndTick();
}

void ServerManager::DeliverBudget(NetworkClient& connection, std::int32_t tick, std::int64_t room,
                                  std::uint32_t maxTicks) {
    // What must arrive went first and counts against the budget.
    const std::int64_t used = tickBytes + connection.reliableRpc.position + connection.unreliableRpc.position;
    // With a budget of 1200 bytes and 900 used, 300 are left; with 1500 used the result is 0, and
    // then only overdue objects still go. The host's local client has no limit.
    const std::int64_t left = connection.clientId == NetworkConst::HostId || room == INT64_MAX
                                  ? INT64_MAX
                                  : std::max<std::int64_t>(0, room - used);
    const std::vector<std::uint32_t>* observed = nullptr;
    if (interest) {
        const auto* slots = interest->Observed(connection);
        if (!slots) return;  // it sees nothing
        observedIds.clear();
        for (const std::uint32_t slot : *slots) observedIds.push_back(interest->IdAt(slot));
        observed = &observedIds;
    }
    Engine::Vector3 at(0.0f);
    // Without a known position each distance is 0, so the keys of objects that are not overdue tie
    // and distance plays no part.
    const bool located = interest ? interest->Viewpoint(connection, at) : PlayerPosition(connection, at);
    budget.Deliver(
        connection, tick, left, maxTicks, observed,
        [&](std::uint32_t id) -> float {
            if (!located) return 0.0f;
            const auto found = spawns.find(id);
            if (found == spawns.end() || !found->second) return 0.0f;
            const Engine::Vector3 d = found->second->transform()->position() - at;
            // The squared length is enough for ordering and saves the root.
            return d.x * d.x + d.y * d.y + d.z * d.z;
        });
}

bool ServerManager::PlayerPosition(const NetworkClient& connection, Engine::Vector3& at) const {
    const auto found = players.find(connection.clientId);
    if (found == players.end()) return false;
    at = found->second;
    return true;
}

// Serializes the spawned objects once for the tick and stores the encoded messages back to back in
// frameBytes. Entries keep offsets, not pointers, because the buffer may move as it grows. An
// owner message of 40 bytes at offset 0 puts the observer message at offset 40.
void ServerManager::BuildFrame(std::int32_t tick) {
    frameBuilt = true;
    frameTick = tick;
    frame.clear();
    frameDead = 0;
    frameBytes.position = 0;
    players.clear();
    for (const auto& [id, handle] : spawns) {
        NetworkObject* object = handle.get();
        if (!object || object->isDestroy) {
            // Counted only; SendFrame logs the warnings for each client.
            ++frameDead;
            continue;
        }
        // Where each client's player is, for its budget (compared, never dereferenced).
        if (!interest && object->connection && object->connection->playerObject == object)
            players[object->connection->clientId] = object->transform()->position();
        NetworkObject::NetworkSerialize& state = object->ServerSerializeTick(tick);
        FrameEntry entry{object, id, 0, 0, 0, 0};
        if (state.owner.position > 0) {
            entry.owner = frameBytes.position;
            NetworkMessage::WriteMessage(frameBytes, EntityMessage(id, state.owner.ToArraySegment()));
            entry.ownerSize = frameBytes.position - entry.owner;
        }
        if (state.observer.position > 0) {
            entry.observer = frameBytes.position;
            NetworkMessage::WriteMessage(frameBytes, EntityMessage(id, state.observer.ToArraySegment()));
            entry.observerSize = frameBytes.position - entry.observer;
        }
        // An object with nothing to send this tick gets no entry.
        if (entry.ownerSize == 0 && entry.observerSize == 0) continue;
        // The current size is the index the entry takes in the push just below, so the two must
        // stay together.
        if (interest) interest->SetFrame(id, static_cast<std::int32_t>(frame.size()), tick);
        frame.push_back(entry);
    }
}

void ServerManager::SendFrameEntry(NetworkClient& connection, const FrameEntry& entry, std::int64_t& bytes) {
    // An object taken back or destroyed while this tick went out is not written about any more.
    if (entry.object->objectId != entry.objectId || entry.object->isDestroy) return;
    const bool owner = entry.object->connection == &connection;
    // Owner and observers may differ: a change meant for one side leaves the other's size at 0,
    // and nothing is sent there.
    const std::int32_t size = owner ? entry.ownerSize : entry.observerSize;
    if (size == 0) return;
    connection.Send(ArraySegment(frameBytes.data(), owner ? entry.owner : entry.observer, size), Channel::Reliable);
    bytes += size;
}

void ServerManager::SendFrame(NetworkClient& connection) {
    for (std::size_t i = 0; i < frameDead; ++i)
        Engine::Log::Warning("在观察列表中为 " + std::to_string(connection.clientId) +
                             " 找到了空对象。请用NetworkServer.Destroy");
    // Restarted for each client, since DeliverBudget subtracts this sum from that client's room.
    tickBytes = 0;
    if (!interest) {
        for (const FrameEntry& entry : frame) SendFrameEntry(connection, entry, tickBytes);
        return;
    }
    const auto* observed = interest->Observed(connection);
    // A client without a view gets no state, and its byte count stays 0.
    if (!observed) return;
    for (const std::uint32_t slot : *observed)
        if (const std::int32_t index = interest->FrameAt(slot, frameTick); index >= 0)
            SendFrameEntry(connection, frame[static_cast<std::size_t>(index)], tickBytes);
}

// The former way, kept for the comparison test: each client's records walked and encoded anew.
void ServerManager::BroadcastToClient(NetworkClient& connection) {
    // Frame numbers from 1: tick 0 is the cache's empty state.
    const auto tick = static_cast<std::int32_t>(Engine::Time::frameCount() + 1);
    for (const auto& [id, object] : spawns) {
        if (!object || object->isDestroy) {
            Engine::Log::Warning("在观察列表中为 " + std::to_string(connection.clientId) +
                                 " 找到了空对象。请用NetworkServer.Destroy");
            continue;
        }
        // The tick number is the same for each client in a broadcast, so the object can reuse its
        // cached state; only the message around it is encoded again.
        NetworkObject::NetworkSerialize& state = object->ServerSerializeTick(tick);
        const NetworkWriter& writer = object->connection == &connection ? state.owner : state.observer;
        if (writer.position > 0) connection.Send(EntityMessage(id, writer.ToArraySegment()), Channel::Reliable);
    }
}

}  // namespace Corvane::Net
