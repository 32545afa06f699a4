#include <corvane/net/managers/ClientManager.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/objects/NetworkUtils.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/SceneManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

namespace {

// A handler that reads its message and does nothing: in a host the server half already changed
// the shared objects.
template <MessageType T>
std::function<void(const T&)> Ignore() {
    return [](const T&) {};
}

// Game callbacks: one that throws is logged, and the stop, connect or not-ready step around it
// is completed all the same.
template <class... A>
void RaiseGuarded(Engine::CallbackList<A...>& list, A... arguments) {
    try {
        list(arguments...);
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
    } catch (...) {
        Engine::Log::Exception(std::runtime_error("unknown exception in a client callback"));
    }
}

}  // namespace

bool ClientManager::CanSend() const {
    if (!connection) {
        Engine::Log::Error("没有连接到有效的服务器！");
        return false;
    }
    if (state != ConnectState::Connected) {
        Engine::Log::Error("客户端没有连接成功就向服务器发送消息！");
        return false;
    }
    return true;
}

NetContext* ClientManager::network() const { return context ? context : NetContext::Default(); }

Transport* ClientManager::transport() const {
    const NetContext* own = network();
    return own ? own->transport() : nullptr;
}

bool ClientManager::isHostClient() const {
    const NetContext* own = network();
    return own && own->isHost();
}

void ClientManager::AttachTransport(bool attach) {
    Transport* transport = this->transport();
    if (!transport) return;
    const Engine::Delegate<> connected(this, &ClientManager::OnClientConnected);
    const Engine::Delegate<> disconnected(this, &ClientManager::OnClientDisconnected);
    const Engine::Delegate<ArraySegment, Channel> received(this, &ClientManager::OnClientReceive);
    if (attach) {
        transport->OnClientConnected.Add(connected);
        transport->OnClientDisconnected.Add(disconnected);
        transport->OnClientReceive.Add(received);
    } else {
        transport->OnClientConnected.Remove(connected);
        transport->OnClientDisconnected.Remove(disconnected);
        transport->OnClientReceive.Remove(received);
    }
}

void ClientManager::StartClient(const std::optional<Uri>& uri) {
    ++session;
    AttachTransport(true);
    Register(false);
    state = ConnectState::Connecting;
    if (Transport* t = transport()) t->ClientConnect(uri);
    // A connect that failed at once (an unresolvable host) has already stopped the client.
    if (state == ConnectState::Connecting) connection = MakeConnection();
}

std::unique_ptr<NetworkServer> ClientManager::MakeConnection() {
    if (NetContext* own = network()) return std::make_unique<NetworkServer>(*own);
    return std::make_unique<NetworkServer>(nullptr, 30, nullptr);  // no context: nowhere to send
}

void ClientManager::StartClient() {
    ++session;
    Register(true);
    state = ConnectState::Connected;
    connection = MakeConnection();
    if (NetContext* own = network())
        if (ServerManager* server = own->server())
            server->OnClientConnect(std::make_unique<NetworkClient>(NetworkConst::HostId, *own));
    Ready();
}

void ClientManager::Register(bool isHost) {
    if (isHost) {
        Register<SpawnMessage>([this](const SpawnMessage& m) { OnSpawnByHost(m); });
        Register<DestroyMessage>(Ignore<DestroyMessage>());
        Register<DespawnMessage>(Ignore<DespawnMessage>());
        Register<PongMessage>(Ignore<PongMessage>());
        Register<EntityMessage>(Ignore<EntityMessage>());
        Register<OwnerMessage>(Ignore<OwnerMessage>());
    } else {
        Register<SpawnMessage>([this](const SpawnMessage& m) {
            RebuildScenes();
            SpawnObject(m);
        });
        Register<DestroyMessage>([this](const DestroyMessage& m) { OnDestroyByClient(m); });
        Register<DespawnMessage>([this](const DespawnMessage& m) { OnDespawnByClient(m); });
        Register<PongMessage>([this](const PongMessage& m) { OnPongByClient(m); });
        Register<EntityMessage>([this](const EntityMessage& m) { OnEntityEvent(m); });
        Register<OwnerMessage>([this](const OwnerMessage& m) { OnOwnerByClient(m); });
    }
    Register<NotReadyMessage>([this](const NotReadyMessage& m) { OnNotReadyByClient(m); });
    Register<SceneMessage>([this](const SceneMessage& m) { OnSceneByClient(m); });
    Register<SnapshotMessage>([this](const SnapshotMessage& m) { OnSnapshotByClient(m); });
    Register<InvokeRpcMessage>([this](const InvokeRpcMessage& m) { OnInvokeRpcByClient(m); });
}

void ClientManager::OnClientConnected() {
    if (!connection) {
        Engine::Log::Error("没有有效的服务器连接！");
        return;
    }
    state = ConnectState::Connected;
    RaiseGuarded(OnConnect);
    if (TimeManager* time = this->time()) {
        time->Reset();
        time->Update();
    }
    Ready();
}

void ClientManager::OnClientDisconnected() {
    AttachTransport(false);
    StopClient();
}

void ClientManager::OnClientReceive(ArraySegment batch, Channel channel) {
    if (!connection) {
        Engine::Log::Error("没有连接到有效的服务器！");
        return;
    }
    connection->Receive(batch, channel, messages, isLoadScene);
}

void ClientManager::Ready() {
    if (!connection) {
        Engine::Log::Error("没有连接到有效的服务器！");
        return;
    }
    if (isReady) {
        Engine::Log::Error("客户端已经准备就绪！");
        return;
    }
    isReady = true;
    connection->isReady = true;
    connection->Send(SetReadyMessage(), Channel::Reliable);
}

void ClientManager::StopClient() {
    if (state == ConnectState::Disconnected) return;
    Engine::Log::Info("停止客户端。");
    ++session;
    pending.clear();
    // Copies: stopping an object may run game code that touches the table.
    std::vector<NetworkObject*> known;
    for (const auto& [id, object] : spawns) known.push_back(object.get());
    spawns.clear();
    for (NetworkObject* object : known) {
        if (!Engine::Object::IsAlive(object)) continue;
        object->OnStopClient();
        if (object->isServer) {
            // A host's server half still has the object: the local client only lets go of it.
            object->isClient = false;
            object->isOwner = false;
            object->OnNotifyAuthority();
        } else if (object->sceneId != 0) {
            object->sceneObject()->SetActive(false);
            object->Reset();
        } else {
            object->isClient = false;  // its destroy step must not look for this client again
            Engine::Object::Destroy(object->sceneObject());
        }
    }
    state = ConnectState::Disconnected;
    if (Transport* t = transport()) t->ClientDisconnect();
    RaiseGuarded(OnDisconnect);
    spawns.clear();
    scenes.clear();
    // Not cleared in place: this may run inside one of the table's own handlers.
    retiredMessages.push_back(std::move(messages));
    messages.clear();
    RetireConnection();
    sendTime = 0;
    isReady = false;
    isLoadScene = false;
}

void ClientManager::RetireConnection() {
    if (connection) retired.push_back(std::move(connection));
}

void ClientManager::OnNotReadyByClient(const NotReadyMessage&) {
    isReady = false;
    RaiseGuarded(OnNotReady);
}

void ClientManager::OnSceneByClient(const SceneMessage& message) {
    if (state != ConnectState::Connected) return;
    // A context without a scene manager of its own shares the process's (its scenes are the
    // server's when it runs in the server's process).
    const NetContext* own = network();
    SceneManager* scenes = own && own->scene() ? own->scene() : NetworkManager::Scene();
    if (scenes) {
        scenes->ClientLoadScene(message.sceneName.value_or(std::string()), this);
    } else if (!isReady) {
        Ready();  // no scene manager in this process: nothing to load
    }
}

void ClientManager::OnPongByClient(const PongMessage& message) {
    if (TimeManager* time = this->time()) time->Ping(message.clientTime);
}

TimeManager* ClientManager::time() const {
    const NetContext* own = network();
    return own ? own->time() : nullptr;
}

void ClientManager::OnSnapshotByClient(const SnapshotMessage&) {
    if (!connection) return;
    connection->OnSnapshotMessage(SnapshotTime(connection->remoteTime, LocalTime()));
}

NetworkObject* ClientManager::StopSpawned(std::uint32_t objectId) {
    const auto found = spawns.find(objectId);
    if (found == spawns.end()) return nullptr;
    NetworkObject* object = found->second.get();
    spawns.erase(found);
    if (!Engine::Object::IsAlive(object)) return nullptr;
    object->OnStopClient();
    return object;
}

void ClientManager::OnDespawnByClient(const DespawnMessage& message) {
    pending.erase(message.objectId);  // a template still loading is not spawned at all
    if (NetworkObject* object = StopSpawned(message.objectId)) {
        if (object->sceneId == 0 && !object->isServer) {
            // A copy made from a template is never found again (a respawn brings a new id and a new
            // copy): kept inactive, every despawn and respawn would leave one more behind.
            object->isClient = false;
            Engine::Object::Destroy(object->sceneObject());
            return;
        }
        object->sceneObject()->SetActive(false);
        object->Reset();
    }
}

void ClientManager::OnDestroyByClient(const DestroyMessage& message) {
    pending.erase(message.objectId);  // a template still loading is not spawned at all
    if (NetworkObject* object = StopSpawned(message.objectId)) Engine::Object::Destroy(object->sceneObject());
}

void ClientManager::OnOwnerByClient(const OwnerMessage& message) {
    if (const auto waiting = pending.find(message.objectId); waiting != pending.end()) {
        waiting->second.message.isOwner = message.isOwner;
        return;
    }
    const auto found = spawns.find(message.objectId);
    if (found == spawns.end() || !found->second.get()) return;
    NetworkObject& object = *found->second;
    if (object.isOwner == message.isOwner) return;
    object.isOwner = message.isOwner;
    object.OnOwnerChanged();
    object.OnNotifyAuthority();
}

void ClientManager::OnEntityEvent(const EntityMessage& message) {
    if (const auto waiting = pending.find(message.objectId); waiting != pending.end()) {
        const ArraySegment s = message.segment;
        waiting->second.queued.push_back({false, 0, 0, {s.array + s.offset, s.array + s.offset + s.count}});
        return;
    }
    const auto found = spawns.find(message.objectId);
    if (found != spawns.end() && found->second.get()) {
        auto reader = NetworkReader::Pop(message.segment);
        found->second->ClientDeserialize(*reader, false);
        return;
    }
    Engine::Log::Warning("没有为 " + std::to_string(message.objectId) + " 的同步消息找到目标。");
}

void ClientManager::OnInvokeRpcByClient(const InvokeRpcMessage& message) {
    // A block of client RPCs back to back; each names its object. RPCs for objects this client
    // does not have are skipped.
    auto reader = NetworkReader::Pop(message.segment);
    while (reader->Residue() > 0) {
        const auto rpc = reader->Read<ClientRpcMessage>();
        if (const auto waiting = pending.find(rpc.objectId); waiting != pending.end()) {
            const ArraySegment s = rpc.segment;
            waiting->second.queued.push_back(
                {true, rpc.serialId, rpc.methodHash, {s.array + s.offset, s.array + s.offset + s.count}});
            continue;
        }
        const auto found = spawns.find(rpc.objectId);
        if (found == spawns.end() || !found->second.get()) continue;
        InvokeClientRpc(*found->second, rpc.serialId, rpc.methodHash, rpc.segment);
    }
}

void ClientManager::InvokeClientRpc(NetworkObject& object, std::uint8_t serialId, std::uint16_t methodHash,
                                    ArraySegment segment) {
    auto arguments = NetworkReader::Pop(segment);
    // One call's failure is its own: the rest of the block and the session go on.
    try {
        object.InvokeRpcMessage(serialId, methodHash, RpcType::ClientRpc, *arguments, nullptr);
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
    } catch (...) {
        Engine::Log::Exception(std::runtime_error("unknown exception in a client RPC"));
    }
}

void ClientManager::ApplyQueued(NetworkObject& object, std::vector<PendingSpawn::Queued> queued) {
    const std::uint32_t id = object.objectId;
    for (PendingSpawn::Queued& entry : queued) {
        // Game code run by an earlier entry may have removed the object.
        const auto found = spawns.find(id);
        if (found == spawns.end() || found->second != &object || !Engine::Object::IsAlive(&object)) return;
        const ArraySegment bytes(entry.bytes.data(), 0, static_cast<std::int32_t>(entry.bytes.size()));
        if (entry.isRpc) {
            InvokeClientRpc(object, entry.serialId, entry.methodHash, bytes);
        } else {
            auto reader = NetworkReader::Pop(bytes);
            object.ClientDeserialize(*reader, false);
        }
    }
}

void ClientManager::OnSpawnByHost(const SpawnMessage& message) {
    // The server half of this context spawned it: the local client shares the object.
    NetContext* own = network();
    if (!own) return;
    const SpawnTable& shared = own->serverSpawns();
    const auto found = shared.find(message.objectId);
    if (found == shared.end()) return;
    NetworkObject* object = found->second.get();
    if (!object) return;
    spawns[message.objectId] = object;
    object->sceneObject()->SetActive(true);
    object->isClient = true;
    object->isOwner = message.isOwner;
    object->OnStartClient();
    object->OnNotifyAuthority();
}

void ClientManager::RebuildScenes() {
    scenes.clear();
    const NetContext* own = network();
    for (NetworkObject* object : NetworkObject::All()) {
        if (!Engine::Object::IsAlive(object) || !NetworkUtils::IsSceneObject(*object)) continue;
        // In a process with more contexts each client takes its own copies of the scene objects
        // (the default one also those no context has taken yet); the server's own objects are
        // never a client's.
        if (object->isServer) continue;
        if (object->context ? object->context != own : !(own && own->isDefault())) continue;
        const auto [at, added] = scenes.emplace(object->sceneId, object);
        if (!added)
            Engine::Log::Warning("复制 " + object->sceneObject()->name() + " 到 " + at->second->sceneObject()->name() +
                                 " 上检测到 sceneId");
    }
}

void ClientManager::SpawnObject(const SpawnMessage& message) {
    NetworkObject* target = nullptr;
    if (const auto found = spawns.find(message.objectId); found != spawns.end()) {
        target = found->second.get();
    } else if (message.sceneId != 0) {
        const auto scene = scenes.find(message.sceneId);
        if (scene == scenes.end()) {
            Engine::Log::Error("无法生成有效场景对象。 sceneId：" + std::to_string(message.sceneId));
            return;
        }
        target = scene->second;
        scenes.erase(scene);
    } else {
        const std::string assetId = message.assetId.value_or(std::string());
        if (!NetworkTemplates::Has(assetId)) {
            // Not a template registered in code: the asset manager loads it from the bundles. The
            // state bytes are a copy: the message's segment lives only as long as its handler.
            const ArraySegment state = message.segment;
            std::vector<std::uint8_t> bytes(state.array + state.offset, state.array + state.offset + state.count);
            if (const auto waiting = pending.find(message.objectId); waiting != pending.end()) {
                // Sent again while the template loads: this full state replaces the earlier one
                // and the updates that came on top of it.
                auto& queued = waiting->second.queued;
                queued.erase(std::remove_if(queued.begin(), queued.end(), [](const auto& q) { return !q.isRpc; }),
                             queued.end());
                waiting->second.message = message;
                waiting->second.message.segment = ArraySegment();
                waiting->second.state = std::move(bytes);
                return;
            }
            PendingSpawn& entry = pending[message.objectId];
            entry.message = message;
            entry.message.segment = ArraySegment();
            entry.state = std::move(bytes);
            (void)LoadAndSpawn(Engine::Handle<ClientManager>(this), message.objectId, session, assetId);
            return;
        }
        target = CheckInstance(NetworkTemplates::Instantiate(assetId));
        if (!target) return;
    }
    if (!Engine::Object::IsAlive(target)) return;
    Spawn(message, *target);
    SpawnFinish();
}

NetworkObject* ClientManager::CheckInstance(Engine::SceneObject* instance) {
    if (!instance) return nullptr;
    const std::string name = instance->name();
    NetworkObject* target = instance->GetComponent<NetworkObject>();
    if (!target) {
        Engine::Log::Error("预置体 " + name + " 没有 NetworkObject 组件");
        Engine::Object::Destroy(instance);
        return nullptr;
    }
    if (target->sceneId != 0) {
        Engine::Log::Error("不能注册预置体 " + name + " 因为 sceneId 不为零");
        Engine::Object::Destroy(instance);
        return nullptr;
    }
    if (instance->GetComponentsInChildren<NetworkObject>(true).size() > 1)
        Engine::Log::Error("不能注册预置体 " + name + " 因为它拥有多个 NetworkObject 组件");
    return target;
}

Engine::Task<void> ClientManager::LoadAndSpawn(Engine::Handle<ClientManager> self, std::uint32_t objectId,
                                               std::uint64_t session, std::string assetId) {
    Core::AssetManager* asset = GlobalManager::Asset();
    Engine::SceneObject* instance = nullptr;
    if (asset) {
        // A failed load has been reported by the asset manager; nothing is spawned.
        instance = co_await asset->Load<Engine::SceneObject>(assetId);
    } else {
        Engine::Log::Warning("没有找到对象模板：" + assetId);
    }
    ClientManager* manager = self.get();
    // Spawned only into the session that asked and only while still wanted: a destroy or a
    // despawn during the load cancelled it; a stop, or a stop and a new start, ended that session.
    const bool wanted = manager && manager->session == session && manager->pending.count(objectId) != 0;
    if (!wanted || !instance) {
        if (instance) Engine::Object::Destroy(instance);
        if (manager && manager->session == session) manager->pending.erase(objectId);
        co_return;
    }
    PendingSpawn entry = std::move(manager->pending.at(objectId));
    manager->pending.erase(objectId);
    NetworkObject* target = manager->CheckInstance(instance);
    if (!target) co_return;
    target->assetId = assetId;
    entry.message.segment = ArraySegment(entry.state.data(), 0, static_cast<std::int32_t>(entry.state.size()));
    manager->Spawn(entry.message, *target);
    manager->SpawnFinish();
    manager->ApplyQueued(*target, std::move(entry.queued));
}

void ClientManager::Spawn(const SpawnMessage& message, NetworkObject& object) {
    if (!object.sceneObject()->selfActive()) object.sceneObject()->SetActive(true);
    object.objectId = message.objectId;
    object.isClient = true;
    object.isOwner = message.isOwner;
    object.context = network();
    Engine::Transform* transform = object.transform();
    transform->SetLocalPosition(message.position);
    transform->SetLocalRotation(message.rotation);
    transform->SetLocalScale(message.localScale);
    if (message.segment.count > 0) {
        auto reader = NetworkReader::Pop(message.segment);
        object.ClientDeserialize(*reader, true);
    }
    spawns[object.objectId] = &object;
}

void ClientManager::SpawnFinish() {
    // A copy: start callbacks are game code.
    const std::vector<std::pair<std::uint32_t, Engine::Handle<NetworkObject>>> known(spawns.begin(), spawns.end());
    for (const auto& [id, object] : known) {
        if (!object) {
            Engine::Log::Warning("网络对象 " + std::to_string(id) + " 没有被正确销毁。");
            continue;
        }
        object->isClient = true;
        object->OnNotifyAuthority();
        object->OnStartClient();
    }
}

void ClientManager::EarlyUpdate() {
    retired.clear();
    retiredMessages.clear();
    if (Transport* t = transport()) t->ClientEarlyUpdate();
    if (connection) connection->UpdateInterpolation();
}

void ClientManager::AfterUpdate() {
    const NetContext* own = network();
    const float interval = own ? own->sendInterval() : SendIntervalOf(30);
    if (isActive() && NetworkUtils::HeartBeat(LocalTime(), interval, sendTime)) Broadcast();
    if (connection) {
        if (isHostClient()) {
            connection->OnUpdate();
        } else if (state == ConnectState::Connected) {
            if (TimeManager* time = this->time()) time->Update();
            if (connection) connection->OnUpdate();
        }
    }
    if (Transport* t = transport()) t->ClientAfterUpdate();
}

void ClientManager::Broadcast() {
    if (!connection || !connection->isReady) return;
    if (isHostClient()) return;
    for (const auto& [id, object] : spawns) {
        if (!object) continue;
        auto writer = NetworkWriter::Pop();
        object->ClientSerialize(*writer);
        if (writer->position > 0) {
            Send(EntityMessage(id, writer->ToArraySegment()), Channel::Reliable);
            object->ClearDirty(false);
        }
    }
    Send(SnapshotMessage(), Channel::Unreliable);
}

}  // namespace Corvane::Net
