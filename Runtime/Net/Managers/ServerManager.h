#pragma once
// ServerManager: the server half. It accepts and drops client connections (one NetworkClient
// per client, owned here until the transport reports the disconnect or the server stops),
// dispatches what clients send, answers pings, keeps each client's timeline, and once per send
// tick sends every ready client a time snapshot and the changes of the spawned objects, then
// flushes every connection. It keeps the table of spawned network objects (owned by their
// scene), hands out their ids and tells clients what to spawn, despawn and destroy. A component
// of the network manager, or of a context of its own; it reaches its transport, settings, the
// local client and the player template through its context.
//
// A connection removed while its own call chain is still running (a client dropped from inside
// one of its handlers) is kept alive until the next early step.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/SendBudget.h>
#include <corvane/net/managers/Visibility.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

class NetContext;
class SettingManager;

class ServerManager : public Corvane::Component<NetworkManager> {
public:
    NetworkPeer::Handlers messages;
    std::map<std::int32_t, std::unique_ptr<NetworkClient>> clients;
    /// This half's part of its context's spawn registry.
    SpawnTable spawns;
    /// Scratch copy of the connections for walks that may change the table.
    std::vector<NetworkClient*> copies;
    /// Start of the current send tick, in local time.
    double sendTime = 0;
    /// Last object id handed out.
    std::uint32_t objectId = 0;
    bool isActive = false;
    /// A server scene load is in progress; received messages wait.
    bool isLoadScene = false;
    /// The channel of the server RPC being invoked right now (a relay keeps it).
    Channel rpcChannel = Channel::Reliable;
    /// The context this manager belongs to (set by the context; none: the process's default).
    NetContext* context = nullptr;

    Engine::CallbackList<NetworkClient*> OnConnect;
    Engine::CallbackList<NetworkClient*> OnDisconnect;
    Engine::CallbackList<NetworkClient*> OnSetReady;

    [[nodiscard]] std::size_t connections() const { return clients.size(); }
    /// Every connection is ready (true when there are none).
    [[nodiscard]] bool isReady() const;

    void StartServer(bool isListen);
    void StopServer();
    void SetReady(NetworkClient& connection, bool isReady);
    /// Spawns the scene objects of the loaded scenes that are not spawned yet.
    void SpawnObjects();
    /// Spawns a scene object carrying a NetworkObject, owned by `owner` (none: the server).
    void Spawn(Engine::SceneObject* sceneObject, NetworkClient* owner = nullptr);
    /// Takes a spawned object back from every client: deactivated and reset, reusable.
    void Despawn(NetworkObject& object);
    /// Destroys a spawned object everywhere.
    void Destroy(NetworkObject& object);
    /// Hands a spawned object to another owner (none: the server) and tells every client whether
    /// it is now the owner (OwnerMessage).
    void SetOwner(NetworkObject& object, NetworkClient* owner);
    void SendSpawnMessage(NetworkClient& connection, NetworkObject& object);
    /// The player object spawned for `connection` is still spawned and still its own.
    [[nodiscard]] bool HasPlayer(const NetworkClient& connection) const;

    /// Transport callbacks (OnServerDisconnected also for the host's local client leaving).
    void OnServerConnected(std::int32_t clientId);
    void OnServerDisconnected(std::int32_t clientId);
    void OnServerReceive(std::int32_t clientId, ArraySegment batch, Channel channel);
    /// Registers a connection made elsewhere (the host's local client).
    void OnClientConnect(std::unique_ptr<NetworkClient> connection);

    void EarlyUpdate();
    void AfterUpdate();

    /// Stores the handler of message T, replacing an earlier one (refused when T's id is another
    /// message's). A handler that throws costs the sending client its connection.
    template <MessageType T>
    void Register(std::function<void(NetworkClient&, const T&)> handler) {
        MessageDispatch::Store<T>(messages, MessageDispatch::Register<NetworkClient, T>(std::move(handler)));
    }
    template <MessageType T>
    void Register(std::function<void(NetworkClient&, const T&, Channel)> handler) {
        MessageDispatch::Store<T>(messages, MessageDispatch::Register<NetworkClient, T>(std::move(handler)));
    }

    /// Sends one client RPC of `object` to every client that sees it, encoded once.
    void SendClientRpc(const NetworkObject& object, const ClientRpcMessage& message, Channel channel);
    /// Whether `connection` sees `object` (always, without interest management).
    [[nodiscard]] bool Sees(const NetworkClient& connection, const NetworkObject& object) const;
    /// Who may see an object under interest management (see Visibility): a forced mode, kept
    /// until the object leaves. Without interest management every client sees every object.
    void SetVisibility(const NetworkObject& object, VisibilityMode mode);
    /// The interest management of this run of the server; none when the settings have it off.
    [[nodiscard]] Visibility* visibility() const { return interest.get(); }

    /// Test only: the former way of sending, each state record and client RPC encoded again for
    /// every client, kept to compare the bytes both ways put on the wire.
    static inline bool encodePerClient = false;

    /// Messages dispatched from and queued for clients since the server started.
    [[nodiscard]] std::uint64_t messagesIn() const;
    [[nodiscard]] std::uint64_t messagesOut() const;

private:
    friend class Visibility;

    // The dirty objects' state records of this send tick, each variant encoded once as a whole
    // EntityMessage and appended as is to every recipient's batch.
    struct FrameEntry {
        NetworkObject* object;
        std::uint32_t objectId;
        std::int32_t owner, ownerSize, observer, observerSize;
    };
    void BuildFrame(std::int32_t tick);
    void SendFrame(NetworkClient& connection);
    void SendFrameEntry(NetworkClient& connection, const FrameEntry& entry, std::int64_t& bytes);
    // The tick's unreliable object updates that fit the connection's budget.
    void DeliverBudget(NetworkClient& connection, std::int32_t tick, std::int64_t room, std::uint32_t maxTicks);
    // Where the connection's player object is, when it is still spawned.
    bool PlayerPosition(const NetworkClient& connection, Engine::Vector3& at) const;
    // Who hears of an object's lifecycle: every client, or its observers under interest.
    std::vector<NetworkClient*> Audience(const NetworkObject& object, bool forget);

    [[nodiscard]] NetContext* network() const;
    [[nodiscard]] Transport* transport() const;
    [[nodiscard]] bool isHost() const;
    [[nodiscard]] const SettingManager* settings() const;
    void Register();
    void AttachTransport(bool attach);
    void Broadcast();
    void BroadcastToClient(NetworkClient& connection);
    // Host mode: the local client forgets the object the server takes back.
    void StopForHost(NetworkObject& object, bool host);
    // Host mode: hands the local client what the server has queued for it, now.
    void DeliverToHost();
    // Takes `object` out of the table when it is the entry under its id; whether it was.
    bool Forget(NetworkObject& object);
    // The next free object id (0 and ids still in use are skipped after a wrap).
    std::uint32_t NextObjectId();
    // Sends a lifecycle message after the client RPCs queued before it, so that a call made
    // just before a despawn or destroy is not overtaken by it.
    template <class T>
    void SendLifecycle(NetworkClient& connection, const T& message) {
        connection.SendRpc(connection.reliableRpc, Channel::Reliable);
        connection.Send(message, Channel::Reliable);
    }
    // A game callback must not skip the runtime's own bookkeeping: its exception is logged.
    template <class... A>
    static void RaiseGuarded(Engine::CallbackList<A...>& list, A... arguments);
    // The connection is still the one registered under its id (not removed meanwhile).
    [[nodiscard]] bool IsCurrent(const NetworkClient* connection) const;

    void OnEntityByServer(NetworkClient& connection, const EntityMessage& message);
    void OnSetReadyByServer(NetworkClient& connection, const SetReadyMessage& message);
    void OnServerRpcByServer(NetworkClient& connection, const ServerRpcMessage& message, Channel channel);
    void OnPingByServer(NetworkClient& connection, const PingMessage& message);
    void OnSnapshotByServer(NetworkClient& connection, const SnapshotMessage& message);

    std::vector<std::unique_ptr<NetworkClient>> retired;
    // A handler table emptied while one of its handlers runs (a stop from inside a message
    // handler): kept until the next early step.
    std::vector<NetworkPeer::Handlers> retiredMessages;
    std::uint64_t retiredIn = 0;
    std::uint64_t retiredOut = 0;

    std::unique_ptr<Visibility> interest;
    SendBudget budget;
    NetworkWriter frameBytes;
    std::vector<FrameEntry> frame;
    std::size_t frameDead = 0;
    std::vector<std::uint32_t> observedIds;
    bool frameBuilt = false;
    std::int32_t frameTick = 0;
    NetworkWriter rpcBytes;
    std::unordered_map<std::int32_t, Engine::Vector3> players;
    // Bytes of state queued for each client in the current tick, for its budget.
    std::int64_t tickBytes = 0;
};

}  // namespace Corvane::Net
