#pragma once
// NetContext: one network session's parts in one object: the transport (held by handle), the
// server, client, time and scene managers, the network settings and the tick rate, and the
// spawn registry (the server's and the client's tables of spawned objects, by handle). The
// connections, objects and behaviours of the session reach all of it through the context
// (as PeerContext and ObjectContext) and nothing else.
//
// Who owns it: the network manager owns the process's default context, over the sub-managers the
// framework injected into it and its own transport, tick rate and connection limit (read live);
// the static accessors (NetworkManager::Server(), TimeManager::fixedTime(), ...) read that one.
// A bot, a test or another client in the same process makes a context of its own over its own
// transport: AddClient() and AddServer() make managers that the context owns and destroys. A
// manager gets its context when the context takes it (Adopt); a connection when its manager
// makes it; an object when a manager of the context spawns it or registers it as a scene object.
#include <cstdint>
#include <map>
#include <memory>

#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/ObjectContext.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Net {

class ClientManager;
class ServerManager;
class TimeManager;
class SceneManager;
class SettingManager;
class Transport;

class NetContext : public ObjectContext {
public:
    /// A context of its own over `transport` (null: none yet; see `SetTransport`), with its own
    /// settings and no managers until AddClient / AddServer.
    explicit NetContext(Transport* transport = nullptr, std::int32_t tickRate = 30);
    ~NetContext() override;
    NetContext(const NetContext&) = delete;
    NetContext& operator=(const NetContext&) = delete;

    /// Makes this context's client manager (once; later calls return the same one).
    ClientManager& AddClient();
    /// Makes this context's server manager (once; later calls return the same one).
    ServerManager& AddServer();
    void SetTransport(Transport* transport);
    void SetTickRate(std::int32_t value) { ownTickRate = value; }
    void SetConnectionLimit(std::uint32_t value) { ownLimit = value; }

    /// The parts (null when the context has none).
    [[nodiscard]] virtual ServerManager* server() const { return ownServer.get(); }
    [[nodiscard]] virtual ClientManager* client() const { return ownClient.get(); }
    [[nodiscard]] virtual TimeManager* time() const { return nullptr; }
    [[nodiscard]] virtual SceneManager* scene() const { return nullptr; }
    [[nodiscard]] virtual SettingManager* settings() const { return ownSetting.get(); }
    /// Most clients the server half accepts at one time.
    [[nodiscard]] virtual std::uint32_t connectionLimit() const { return ownLimit; }
    /// The process's default context: its client shares the scene's unclaimed scene objects.
    [[nodiscard]] virtual bool isDefault() const { return false; }
    /// The player object spawned for each client that became ready (none by default).
    virtual void SpawnPlayer(NetworkClient& connection) { (void)connection; }

    /// The spawned-object registry of this context.
    [[nodiscard]] SpawnTable& serverSpawns() const;
    [[nodiscard]] SpawnTable& clientSpawns() const;

    /// The frame steps of both halves: server first, then client (a context of its own is driven
    /// by its owner; the default one by the time manager's frame-loop steps).
    void EarlyUpdate();
    void AfterUpdate();

    /// The default context, or none.
    [[nodiscard]] static NetContext* Default() { return static_cast<NetContext*>(ObjectContext::Default()); }

    // PeerContext
    [[nodiscard]] Transport* transport() const override;
    [[nodiscard]] std::int32_t tickRate() const override { return ownTickRate; }
    [[nodiscard]] SessionSetting* setting() const override;
    [[nodiscard]] bool isHost() const override;
    void DeliverToServer(ArraySegment batch, Channel channel) override;
    void DeliverToClient(ArraySegment batch, Channel channel) override;
    [[nodiscard]] NetworkServer* localConnection() const override;
    void OnServerConnectionDropped() override;

    // ObjectContext
    [[nodiscard]] NetworkMode mode() const override;
    [[nodiscard]] bool serverActive() const override;
    [[nodiscard]] const Clients* serverClients() const override;
    [[nodiscard]] Channel serverRpcChannel() const override;
    void ServerDestroy(NetworkObject& object) override;
    void ServerSendClientRpc(const NetworkObject& object, const ClientRpcMessage& message, Channel channel) override;
    [[nodiscard]] bool ServerSees(const NetworkClient& connection, const NetworkObject& object) const override;
    [[nodiscard]] ClientManager* clientManager() const override { return client(); }
    [[nodiscard]] bool clientActive() const override;
    [[nodiscard]] bool clientReady() const override;
    [[nodiscard]] NetworkServer* clientConnection() const override;
    [[nodiscard]] NetworkObject* ClientSpawned(std::uint32_t objectId) const override;
    [[nodiscard]] NetworkObject* FindSpawned(std::uint32_t objectId) const override;
    void ClientForget(NetworkObject& object) override;
    [[nodiscard]] double fixedTime() const override;

protected:
    /// Gives a manager this context (the network manager adopts its injected ones).
    void Adopt(ClientManager* manager);
    void Adopt(ServerManager* manager);

private:
    Engine::Handle<Transport> ownTransport;
    std::int32_t ownTickRate;
    std::uint32_t ownLimit = 100;
    std::unique_ptr<SettingManager> ownSetting;
    Engine::Handle<ClientManager> ownClient;
    Engine::Handle<ServerManager> ownServer;
    static SpawnTable& None();
};

}  // namespace Corvane::Net
