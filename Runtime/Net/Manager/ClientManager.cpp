/*
 * Runs the client half of a session, either over the transport or joined directly to a server half
 * in the same process. Starting fills the handler table, transport callbacks move the state from
 * Connecting to Connected, and received batches are dispatched through that table. Each frame
 * EarlyUpdate takes in network events and AfterUpdate sends. A stopped connection is parked in
 * `retired` rather than destroyed, because the stop may have been reached from one of that
 * connection's own calls.
 */
#include "Net/Manager/ClientManager.h"

#include <string>

#include "Net/Connection/NetworkClient.h"
#include "Net/Entity/NetworkUtils.h"
#include "Net/Manager/ServerManager.h"
#include "Net/Manager/TimeManager.h"
#include "Net/Transport/Transport.h"
#include "Platform/Log.h"

namespace Corvane::Net {

namespace {

// A handler that reads its message and does nothing: in a host the server half already changed
// the shared objects.
template <MessageType T>
std::function<void(const T&)> Ignore() {
    return [](const T&) {};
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

void ClientManager::AttachTransport(bool attach) {
    Transport* transport = NetworkManager::Transport();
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
    // Attached before ClientConnect, so events raised during that call already reach this client.
    AttachTransport(true);
    Register(false);
    // Set before connecting because StopClient returns at once in the Disconnected state; a
    // failure reported inside ClientConnect could not be cleaned up otherwise.
    state = ConnectState::Connecting;
    if (Transport* transport = NetworkManager::Transport()) transport->ClientConnect(uri);
    // A connect that failed at once (an unresolvable host) has already stopped the client.
    if (state == ConnectState::Connecting) connection = std::make_unique<NetworkServer>();
}

// Host start: no transport callbacks are attached and the state goes straight to Connected. The
// connection has to exist before Ready(), which sends through it.
void ClientManager::StartClient() {
    Register(true);
    state = ConnectState::Connected;
    connection = std::make_unique<NetworkServer>();
    // Id 0 marks the local client. ServerManager refuses that id when it comes from the transport,
    // so the two cannot collide.
    if (ServerManager* server = NetworkManager::Server()) server->OnClientConnect(std::make_unique<NetworkClient>(0));
    Ready();
}

// Fills the table that OnClientReceive dispatches from. StopClient empties it, so each start has
// to register again for its own mode.
void ClientManager::Register(bool isHost) {
    if (isHost) {
        Register<SpawnMessage>([](const SpawnMessage& message) {
            // The server half spawned the object; the networked-object layer starts it here.
            ServerManager* server = NetworkManager::Server();
            if (!server || server->spawns.find(message.objectId) == server->spawns.end()) return;
        });
        Register<DestroyMessage>(Ignore<DestroyMessage>());
        Register<DespawnMessage>(Ignore<DespawnMessage>());
        Register<PongMessage>(Ignore<PongMessage>());
        Register<EntityMessage>(Ignore<EntityMessage>());
    } else {
        // Spawning remote objects (finding or loading them) is the networked-object layer's.
        Register<SpawnMessage>(Ignore<SpawnMessage>());
        Register<DestroyMessage>([this](const DestroyMessage& m) { OnDestroyByClient(m); });
        Register<DespawnMessage>([this](const DespawnMessage& m) { OnDespawnByClient(m); });
        Register<PongMessage>([this](const PongMessage& m) { OnPongByClient(m); });
        Register<EntityMessage>([this](const EntityMessage& m) { OnEntityEvent(m); });
    }
    Register<NotReadyMessage>([this](const NotReadyMessage& m) { OnNotReadyByClient(m); });
    // Scene changes are carried out by the network scene manager.
    Register<SceneMessage>(Ignore<SceneMessage>());
    Register<SnapshotMessage>([this](const SnapshotMessage& m) { OnSnapshotByClient(m); });
    Register<InvokeRpcMessage>([this](const InvokeRpcMessage& message) {
        // A block of client RPCs back to back; each names its object. RPCs for objects this
        // client does not have are skipped.
        NetworkReader reader{message.segment};
        while (reader.Residue() > 0) {
            const auto rpc = reader.Read<ClientRpcMessage>();
            if (spawns.find(rpc.objectId) == spawns.end()) continue;
        }
    });
}

void ClientManager::OnClientConnected() {
    if (!connection) {
        Engine::Log::Error("没有有效的服务器连接！");
        return;
    }
    // Changed before OnConnect runs, since CanSend refuses while the state is not Connected.
    state = ConnectState::Connected;
    OnConnect();
    if (TimeManager* time = NetworkManager::Time()) {
        time->Reset();
        time->Update();
    }
    Ready();
}

void ClientManager::OnClientDisconnected() {
    // StopClient does not detach the callbacks itself; they are removed here, once the transport
    // reports the disconnect. When StopClient was called first, the call below finds the state
    // already Disconnected and returns.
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

// Goes through once until a NotReadyMessage or a stop clears `isReady`; a repeated call logs an
// error and sends nothing.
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
    // Set before ClientDisconnect, so a disconnect callback raised by that call finds the client
    // already stopped and OnDisconnect is not raised a second time.
    state = ConnectState::Disconnected;
    if (Transport* transport = NetworkManager::Transport()) transport->ClientDisconnect();
    // Listeners run before the tables and the connection are cleared, so they still find the
    // session's data.
    OnDisconnect();
    spawns.clear();
    scenes.clear();
    messages.clear();
    RetireConnection();
    sendTime = 0;
    isReady = false;
    isLoadScene = false;
}

// Moving the pointer leaves `connection` null, which is what the other methods test for. The
// object itself lives until the next EarlyUpdate.
void ClientManager::RetireConnection() {
    if (connection) retired.push_back(std::move(connection));
}

void ClientManager::OnNotReadyByClient(const NotReadyMessage&) {
    isReady = false;
    OnNotReady();
}

void ClientManager::OnPongByClient(const PongMessage& message) {
    // OnPingByServer copies clientTime from the ping into the pong, so this is a value the client
    // itself sent.
    if (TimeManager* time = NetworkManager::Time()) time->Ping(message.clientTime);
}

void ClientManager::OnSnapshotByClient(const SnapshotMessage&) {
    if (!connection) return;
    // The message's own content is not used. The sample pairs the timestamp of the batch being
    // handled with the local time at which it is handled.
    connection->OnSnapshotMessage(SnapshotTime(connection->remoteTime, TimeManager::localTime()));
}

// Erasing by key does nothing for an unknown id, so a repeated or late message is harmless here.
void ClientManager::OnDespawnByClient(const DespawnMessage& message) { spawns.erase(message.objectId); }

void ClientManager::OnDestroyByClient(const DestroyMessage& message) { spawns.erase(message.objectId); }

void ClientManager::OnEntityEvent(const EntityMessage& message) {
    if (spawns.find(message.objectId) != spawns.end()) return;
    Engine::Log::Warning("没有为 " + std::to_string(message.objectId) + " 的同步消息找到目标。");
}

void ClientManager::EarlyUpdate() {
    // Freed before the transport runs, so a connection retired by a callback in this call survives
    // until the next one.
    retired.clear();
    if (Transport* transport = NetworkManager::Transport()) transport->ClientEarlyUpdate();
    // Tested after the transport update, because a disconnect handled there leaves no connection.
    if (connection) connection->UpdateInterpolation();
}

void ClientManager::AfterUpdate() {
    // Broadcast comes first so that the snapshot it queues is flushed by OnUpdate below, in the
    // same frame, before ClientAfterUpdate runs.
    if (isActive() && NetworkUtils::HeartBeat(TimeManager::localTime(), NetworkManager::SendRate(), sendTime))
        Broadcast();
    if (connection) {
        if (NetworkManager::Mode() == NetworkMode::Host) {
            connection->OnUpdate();
        } else if (state == ConnectState::Connected) {
            if (TimeManager* time = NetworkManager::Time()) time->Update();
            // Checked again in case the time update led to a stop, which moves the connection
            // away.
            if (connection) connection->OnUpdate();
        }
    }
    if (Transport* transport = NetworkManager::Transport()) transport->ClientAfterUpdate();
}

void ClientManager::Broadcast() {
    if (!connection || !connection->isReady) return;
    // With an active server in this process the client is a host's local half and sends no
    // snapshots, even though its heartbeat still fires.
    if (ServerManager* server = NetworkManager::Server(); server && server->isActive) return;
    // Changes of owned objects go first once networked objects exist; then the time snapshot.
    Send(SnapshotMessage(), Channel::Unreliable);
}

}  // namespace Corvane::Net
