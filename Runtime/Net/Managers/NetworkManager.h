#pragma once
// NetworkManager: the one entry point of the network runtime, a behaviour on a scene object that
// survives scene changes. It references (does not own) the transport on its object, holds the
// send rate and the connection limit, and gets its sub-managers (time, client, server, network
// settings) by injection as framework components, owned through the entity manager for its
// lifetime. It owns the process's default network context (NetContext) over those parts, which
// the runtime's connections and objects of this session reach everything through. Game code
// starts and stops a server, a client or a host through it; the static accessors are a facade
// over the default context and yield null while no network manager exists.
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <corvane/framework/Entity/Entity.h>
#include <corvane/net/wire/Uri.h>
#include <corvane/net/objects/NetworkMode.h>
#include <corvane/net/session/PeerContext.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane::Net {

class Transport;
class TimeManager;
class ClientManager;
class ServerManager;
class SettingManager;
class SceneManager;
class NetworkClient;
class NetworkDiscovery;
class NetContext;

class NetworkManager final : public Corvane::Entity {
public:
    NetworkManager();
    ~NetworkManager() override;

    /// The transport, injected from this object or its child "Transport" when the component is
    /// created (one set before stays when neither has one).
    Engine::Handle<Net::Transport> transport;
    /// LAN discovery on this object or a child, or none (found when the manager is created).
    Engine::Handle<NetworkDiscovery> discovery;
    /// Template of the player object spawned for each client, or none.
    Engine::Handle<Engine::SceneObject> player;
    TimeManager* time = nullptr;
    ClientManager* client = nullptr;
    ServerManager* server = nullptr;
    /// The network scene manager (scene changes of the whole session).
    SceneManager* scene = nullptr;
    SettingManager* setting = nullptr;
    /// Send ticks per second.
    std::int32_t tickRate = 30;
    /// Most clients the server accepts at one time.
    std::uint32_t connection = 100;

    /// The send interval: 1 / tickRate in single precision; 0 for the largest tick rate.
    [[nodiscard]] float sendRate() const { return SendRateOf(tickRate); }
    [[nodiscard]] std::string address() const;
    void SetAddress(const std::string& value);
    [[nodiscard]] std::uint16_t port() const;
    void SetPort(std::uint16_t value);
    [[nodiscard]] NetworkMode mode() const;

    void StartServer();
    void StopServer();
    /// A remote client; no uri: the transport's address and port.
    void StartClient(const std::optional<Uri>& uri = std::nullopt);
    void StopClient();
    /// With isListen false the transport is never opened: only the local client plays.
    void StartHost(bool isListen = true);
    void StopHost();
    /// The player object for a client that became ready (once per connection).
    void SpawnPrefab(NetworkClient& connection);
    /// The context over this manager's parts: the process's default while the manager lives.
    [[nodiscard]] NetContext& context() const { return *network; }

    static NetworkManager* Instance() { return instance.get(); }
    static Net::Transport* Transport();
    static TimeManager* Time();
    static ClientManager* Client();
    static ServerManager* Server();
    static SceneManager* Scene();
    static SettingManager* Setting();
    static NetworkDiscovery* Discovery();
    /// The instance's mode; None without one.
    static NetworkMode Mode();
    /// The instance's tick rate; 30 without one.
    static std::int32_t TickRate();
    /// The instance's send interval; that of 30 ticks without one.
    static float SendRate() { return SendRateOf(TickRate()); }
    static float SendRateOf(std::int32_t tickRate) { return SendIntervalOf(tickRate); }

    static void Reflect(Engine::TypeBuilder<NetworkManager>& type);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnQuit();

    std::unique_ptr<NetContext> network;
    static inline Engine::Handle<NetworkManager> instance;
};

}  // namespace Corvane::Net
