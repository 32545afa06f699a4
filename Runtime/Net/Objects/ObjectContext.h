#pragma once
// ObjectContext: what network objects and behaviours need from the session that drives them: the
// connections' context (transport, tick rate, settings), which halves run, the server half's
// clients, the client half's connection and spawned objects, the interpolation clock, and the
// way back when an object is destroyed. The network context of the managers implements it.
//
// An object receives its context when a context's manager takes it into a session (the server's
// spawn, the client's spawn or scene-object registration) and keeps it after; before that it
// answers through the process's default context (the network manager's), or none.
#include <cstdint>
#include <map>
#include <memory>

#include <corvane/net/objects/NetworkMode.h>
#include <corvane/net/session/PeerContext.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Net {

class ClientManager;
struct ClientRpcMessage;
class NetworkClient;
class NetworkObject;

/// Spawned objects by object id, owned by their scene. Handles: an entry whose object has been
/// destroyed reads as null (an object's destroy step takes its entry out first). NetworkObject
/// must be complete where a table is used.
using SpawnTable = std::map<std::uint32_t, Engine::Handle<NetworkObject>>;

class ObjectContext : public PeerContext {
public:
    using Clients = std::map<std::int32_t, std::unique_ptr<NetworkClient>>;

    /// Which halves of this context run.
    [[nodiscard]] virtual NetworkMode mode() const = 0;

    /// The server half runs.
    [[nodiscard]] virtual bool serverActive() const = 0;
    /// The server half's connections by client id (null without a server half).
    [[nodiscard]] virtual const Clients* serverClients() const = 0;
    /// The channel of the server call being run right now (a relay keeps it).
    [[nodiscard]] virtual Channel serverRpcChannel() const = 0;
    /// Destroys a spawned object everywhere (the object's own destroy step asks for it).
    virtual void ServerDestroy(NetworkObject& object) = 0;
    /// Sends one client call of `object` to the server half's ready clients that see it.
    virtual void ServerSendClientRpc(const NetworkObject& object, const ClientRpcMessage& message,
                                     Channel channel) = 0;
    /// Whether the server half's `connection` sees `object` (always without interest management).
    [[nodiscard]] virtual bool ServerSees(const NetworkClient& connection, const NetworkObject& object) const = 0;

    /// The client half (for game code; the objects layer only passes it on).
    [[nodiscard]] virtual ClientManager* clientManager() const = 0;
    [[nodiscard]] virtual bool clientActive() const = 0;
    /// The client has declared itself ready to the server.
    [[nodiscard]] virtual bool clientReady() const = 0;
    /// The client's connection to the server, or none.
    [[nodiscard]] virtual NetworkServer* clientConnection() const = 0;
    /// The object the client half spawned under `objectId`, or none (also when it is gone).
    [[nodiscard]] virtual NetworkObject* ClientSpawned(std::uint32_t objectId) const = 0;
    /// The client half lets go of `object` (its destroy step).
    virtual void ClientForget(NetworkObject& object) = 0;

    /// The object an id names in this session, as the reference decoders resolve it: the server
    /// half's spawned object while the server half runs, else the client half's; none when it
    /// has none or neither half runs.
    [[nodiscard]] virtual NetworkObject* FindSpawned(std::uint32_t objectId) const = 0;

    /// The local time on a server or host; the client's interpolated server clock; otherwise 0.
    [[nodiscard]] virtual double fixedTime() const = 0;

    /// The process's default context (the network manager's), or none.
    [[nodiscard]] static ObjectContext* Default() { return fallback; }

protected:
    /// The network manager names its context the process's default for as long as it lives.
    static void SetDefault(ObjectContext* context) { fallback = context; }

private:
    static inline ObjectContext* fallback = nullptr;
};

}  // namespace Corvane::Net
