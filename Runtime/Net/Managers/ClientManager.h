#pragma once
// ClientManager: the client half. It connects to a server through the transport (a remote
// client) or attaches to the server half of this process (the host's local client, id 0),
// declares itself ready, answers the server's messages, pings while connected, and once per
// send tick sends the changes of the objects it owns and a time snapshot. It creates and removes
// the objects the server spawns and runs the RPCs the server sends. It owns its one connection;
// the spawned-object tables reference objects owned by the scene. A component of the network
// manager, or of a context of its own.
//
// It reaches its transport, settings and server half through its context, which sets itself
// when it takes the manager. More clients in one process (bot swarms, tests) are client managers
// of contexts of their own (NetContext::AddClient): such a client has no time manager to ping
// through and is never the host's local client; the objects it spawns answer to its context.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/objects/NetworkMode.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Task.h>

namespace Corvane::Net {

class Transport;
class NetContext;
class TimeManager;

class ClientManager : public Corvane::Component<NetworkManager> {
public:
    NetworkPeer::Handlers messages;
    /// Scene objects of the loaded scenes not spawned yet, by scene id.
    std::map<std::uint64_t, NetworkObject*> scenes;
    /// This half's part of its context's spawn registry.
    SpawnTable spawns;
    /// Spawns waiting for their template to load, by object id: what arrives for them meanwhile
    /// (state updates, client RPCs) waits here and is applied, in order, once the spawn lands.
    struct PendingSpawn {
        SpawnMessage message;
        std::vector<std::uint8_t> state;
        struct Queued {
            bool isRpc = false;
            std::uint8_t serialId = 0;
            std::uint16_t methodHash = 0;
            std::vector<std::uint8_t> bytes;
        };
        std::vector<Queued> queued;
    };
    std::map<std::uint32_t, PendingSpawn> pending;
    ConnectState state = ConnectState::Disconnected;
    double sendTime = 0;
    /// This client has declared itself ready to the server.
    bool isReady = false;
    /// A client scene load is in progress; received messages wait.
    bool isLoadScene = false;
    /// Counts starts and stops: a template load that completes in a later session spawns nothing.
    std::uint64_t session = 0;
    std::unique_ptr<NetworkServer> connection;
    /// The context this manager belongs to (set by the context; none: the process's default).
    NetContext* context = nullptr;

    Engine::CallbackList<> OnConnect;
    Engine::CallbackList<> OnDisconnect;
    Engine::CallbackList<> OnNotReady;

    [[nodiscard]] bool isActive() const { return state != ConnectState::Disconnected; }
    [[nodiscard]] bool isAuthority() const { return state == ConnectState::Connected; }

    /// A remote client; no uri: the transport's address and port.
    void StartClient(const std::optional<Uri>& uri);
    /// The host's local client (the server half is already active).
    void StartClient();
    void Ready();
    void StopClient();

    /// Sends through the connection once connected; logs why not otherwise.
    template <MessageType T>
    void Send(const T& message, Channel channel = Channel::Reliable) {
        if (!CanSend()) return;
        connection->Send(message, channel);
    }

    /// Stores the handler of message T, replacing an earlier one (refused when T's id is another
    /// message's).
    template <MessageType T>
    void Register(std::function<void(const T&)> handler) {
        MessageDispatch::Store<T>(messages, MessageDispatch::Register<T>(std::move(handler)));
    }

    void OnClientReceive(ArraySegment batch, Channel channel);
    void EarlyUpdate();
    void AfterUpdate();

private:
    bool CanSend() const;
    void Register(bool isHost);
    void AttachTransport(bool attach);
    void OnClientConnected();
    void OnClientDisconnected();
    void Broadcast();
    [[nodiscard]] Net::Transport* transport() const;
    [[nodiscard]] NetContext* network() const;
    [[nodiscard]] TimeManager* time() const;
    std::unique_ptr<NetworkServer> MakeConnection();
    [[nodiscard]] bool isHostClient() const;
    void RebuildScenes();
    void SpawnObject(const SpawnMessage& message);
    // Takes a spawned object out of the table and stops it; none when unknown or gone.
    NetworkObject* StopSpawned(std::uint32_t objectId);
    // Step 4 of a spawn from a template: the instance must carry one NetworkObject and no scene
    // id; a refused instance is destroyed.
    NetworkObject* CheckInstance(Engine::SceneObject* instance);
    // Step 3 through the asset manager: loads the template, then spawns (the state bytes are a
    // copy: the message's segment lives only as long as its handler).
    static Engine::Task<void> LoadAndSpawn(Engine::Handle<ClientManager> self, std::uint32_t objectId,
                                           std::uint64_t session, std::string assetId);
    // Applies what waited for a spawn that has just landed.
    void ApplyQueued(NetworkObject& object, std::vector<PendingSpawn::Queued> queued);
    // Runs one client RPC; a throwing body is reported and costs only that call.
    void InvokeClientRpc(NetworkObject& object, std::uint8_t serialId, std::uint16_t methodHash, ArraySegment arguments);
    void Spawn(const SpawnMessage& message, NetworkObject& object);
    void SpawnFinish();
    void OnSpawnByHost(const SpawnMessage& message);
    void OnInvokeRpcByClient(const InvokeRpcMessage& message);
    // The connection goes here when it is dropped from inside its own call chain.
    void RetireConnection();

    void OnNotReadyByClient(const NotReadyMessage& message);
    void OnSceneByClient(const SceneMessage& message);
    void OnPongByClient(const PongMessage& message);
    void OnSnapshotByClient(const SnapshotMessage& message);
    void OnDespawnByClient(const DespawnMessage& message);
    void OnDestroyByClient(const DestroyMessage& message);
    void OnEntityEvent(const EntityMessage& message);
    void OnOwnerByClient(const OwnerMessage& message);

    std::vector<std::unique_ptr<NetworkServer>> retired;
    // A handler table emptied while one of its handlers runs: kept until the next early step.
    std::vector<NetworkPeer::Handlers> retiredMessages;
};

}  // namespace Corvane::Net
