/*
 * Binds the parts of a network session to one entity: start and stop calls check the sub-managers'
 * state and then delegate to them. A context built over the entity hands its parts to the rest of
 * the runtime, and most static accessors read whichever context is the default. OnCreate installs
 * that context and then lets the base class inject the sub-managers; until then the accessors give
 * null or fallback values. OnDestroy withdraws the context again.
 */
#include <corvane/net/managers/NetworkManager.h>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/SceneManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/Reflection.h>

ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkManager, Corvane::Entity);
ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkTransport, Engine::Behaviour);

namespace Corvane::Net {

// The default context: every part is the network manager's own, read live (game code may set
// the tick rate, the connection limit or another transport at any time).
class ManagerContext final : public NetContext {
public:
    explicit ManagerContext(NetworkManager& manager) : manager(manager) {}
    // Gives up the default so that NetContext::Default() is not left pointing at a destroyed
    // context.
    ~ManagerContext() override { MakeDefault(false); }

    void MakeDefault(bool on) {
        if (on) {
            SetDefault(this);
        } else if (Default() == this) {
            // Cleared only while this context is still the default, so one installed later by
            // someone else stays in place.
            SetDefault(nullptr);
        }
    }
    // Has to run after injection, since both pointers are null before it.
    void AdoptParts() {
        Adopt(manager.client);
        Adopt(manager.server);
    }

    [[nodiscard]] Transport* transport() const override { return manager.transport.get(); }
    [[nodiscard]] std::int32_t tickRate() const override { return manager.tickRate; }
    [[nodiscard]] ServerManager* server() const override { return manager.server; }
    [[nodiscard]] ClientManager* client() const override { return manager.client; }
    [[nodiscard]] TimeManager* time() const override { return manager.time; }
    [[nodiscard]] SceneManager* scene() const override { return manager.scene; }
    [[nodiscard]] SettingManager* settings() const override { return manager.setting; }
    [[nodiscard]] std::uint32_t connectionLimit() const override { return manager.connection; }
    // A constant, not a comparison with Default(): it is true even while this context is not
    // installed.
    [[nodiscard]] bool isDefault() const override { return true; }
    // The server manager's ready handler comes through here, so it needs no knowledge of the
    // network manager that holds the player template.
    void SpawnPlayer(NetworkClient& connection) override { manager.SpawnPrefab(connection); }

private:
    // Valid for the context's whole life, because the manager owns the context.
    NetworkManager& manager;
};

NetworkManager::NetworkManager() : network(std::make_unique<ManagerContext>(*this)) {}

// Defined here because the header only forward-declares NetContext, and deleting it through the
// unique_ptr needs the complete type.
NetworkManager::~NetworkManager() = default;

void NetworkManager::Reflect(Engine::TypeBuilder<NetworkManager>& type) {
    using Engine::InjectAttribute;
    // The transport: on this object, else on the child "Transport" (as the template has it).
    type.Field("transport", &NetworkManager::transport, InjectAttribute())
        .Field("time", &NetworkManager::time, InjectAttribute())
        .Field("client", &NetworkManager::client, InjectAttribute())
        .Field("server", &NetworkManager::server, InjectAttribute())
        .Field("scene", &NetworkManager::scene, InjectAttribute())
        .Field("setting", &NetworkManager::setting, InjectAttribute())
        .Field("tickRate", &NetworkManager::tickRate)
        .Field("connection", &NetworkManager::connection);
}

// The facade: each accessor reads the default context.
Transport* NetworkManager::Transport() {
    const NetContext* context = NetContext::Default();
    return context ? context->transport() : nullptr;
}
TimeManager* NetworkManager::Time() {
    const NetContext* context = NetContext::Default();
    return context ? context->time() : nullptr;
}
ClientManager* NetworkManager::Client() {
    const NetContext* context = NetContext::Default();
    return context ? context->client() : nullptr;
}
ServerManager* NetworkManager::Server() {
    const NetContext* context = NetContext::Default();
    return context ? context->server() : nullptr;
}
SceneManager* NetworkManager::Scene() {
    const NetContext* context = NetContext::Default();
    return context ? context->scene() : nullptr;
}
SettingManager* NetworkManager::Setting() {
    const NetContext* context = NetContext::Default();
    return context ? context->settings() : nullptr;
}
NetworkDiscovery* NetworkManager::Discovery() {
    // Discovery is not among the parts the manager's context serves, so this accessor goes through
    // the instance.
    NetworkManager* manager = Instance();
    return manager ? manager->discovery.get() : nullptr;
}
NetworkMode NetworkManager::Mode() {
    const NetContext* context = NetContext::Default();
    return context ? context->mode() : NetworkMode::None;
}
std::int32_t NetworkManager::TickRate() {
    const NetContext* context = NetContext::Default();
    // The same value as the field's default, so SendRate() without a context is 1/30 s, about 33
    // ms.
    return context ? context->tickRate() : 30;
}

std::string NetworkManager::address() const {
    // Written Net::Transport because inside this class the plain name finds the static accessor
    // Transport().
    const Net::Transport* t = transport.get();
    return t ? t->address : std::string(NetworkConst::DefaultAddress);
}
void NetworkManager::SetAddress(const std::string& value) {
    // Without a transport the value is dropped, and address() goes on returning the default.
    if (Net::Transport* t = transport.get()) t->address = value;
}
std::uint16_t NetworkManager::port() const {
    const Net::Transport* t = transport.get();
    return t ? t->port : NetworkConst::DefaultPort;
}
void NetworkManager::SetPort(std::uint16_t value) {
    if (Net::Transport* t = transport.get()) t->port = value;
}

// Asks this manager's own context, whereas the static Mode() asks the default one.
NetworkMode NetworkManager::mode() const { return network->mode(); }

void NetworkManager::StartServer() {
    if (!server) return;
    if (server->isActive) {
        Engine::Log::Warning("服务器已经连接！");
        return;
    }
    server->StartServer(true);
}

void NetworkManager::StopServer() {
    if (!server) return;
    if (!server->isActive) {
        Engine::Log::Warning("服务器已经停止！");
        return;
    }
    server->StopServer();
    // A stopped server is no longer found on the local network.
    if (NetworkDiscovery* lan = discovery.get()) lan->NotifyServerStopped();
}

void NetworkManager::StartClient(const std::optional<Uri>& uri) {
    if (!client) return;
    if (client->isActive()) {
        Engine::Log::Warning("客户端已经连接！");
        return;
    }
    client->StartClient(uri);
}

void NetworkManager::StopClient() {
    if (!client) return;
    if (!client->isActive()) {
        Engine::Log::Warning("客户端已经停止！");
        return;
    }
    // A host's server is told directly that its local client leaves. This comes before the client
    // stops, so the client's objects are destroyed while the session still counts as a host and
    // the local client can be notified.
    if (mode() == NetworkMode::Host && server) server->OnServerDisconnected(NetworkConst::HostId);
    client->StopClient();
}

void NetworkManager::StartHost(bool isListen) {
    if (!server || !client) return;
    if (server->isActive || client->state != ConnectState::Disconnected) {
        Engine::Log::Warning("客户端或服务器已经连接！");
        return;
    }
    // The server goes first, so it is already active when the local client starts.
    server->StartServer(isListen);
    client->StartClient();
}

void NetworkManager::StopHost() {
    // The client goes first: StopClient tests for Host mode, which needs the server still running.
    StopClient();
    StopServer();
}

void NetworkManager::SpawnPrefab(NetworkClient& connection) {
    // Re-armed when the player object is gone (a scene change replaced it, the game destroyed
    // it, ownership moved on): a ready connection without one gets a new one.
    if (!connection.isSpawn && server && !server->HasPlayer(connection)) connection.isSpawn = true;
    // Without a template the flag stays armed, so a player can still be spawned at a later call
    // once one is set.
    if (!connection.isSpawn || !player) return;
    // The template object names its factory through its network object's assetId.
    const NetworkObject* model = player->GetComponent<NetworkObject>();
    // A template without a NetworkObject yields no instance; the flag is then cleared below, but
    // the next call arms it again because HasPlayer finds nothing.
    Engine::SceneObject* instance = model ? NetworkTemplates::Instantiate(model->assetId) : nullptr;
    if (instance && server) {
        server->Spawn(instance, &connection);
        connection.playerObject = instance->GetComponent<NetworkObject>();
    }
    connection.isSpawn = false;
}

void NetworkManager::OnCreate() {
    instance = this;
    // The cast holds because the constructor puts a ManagerContext into network and nothing here
    // replaces it.
    auto& own = static_cast<ManagerContext&>(*network);
    own.MakeDefault(true);
    Entity::OnCreate();  // fills the injected sub-managers
    own.AdoptParts();
    // Only logged: the start and stop methods return early when the sub-manager they need is null.
    if (!time || !client || !server || !setting)
        Engine::Log::Error("NetworkManager: no sub-managers were injected (is the framework booted?)");
    // On the manager's object, or on a child of it (the template's "Discovery").
    if (!discovery) discovery = sceneObject()->GetComponentInChildren<NetworkDiscovery>(true);
    sceneObject()->SurviveSceneChanges();
    Engine::Application::SetRunInBackground(true);
}

// OnDisable must build its delegate from the same object and method, or the removal would not
// match this entry.
void NetworkManager::OnEnable() { GlobalManager::OnQuit.Add(Engine::Delegate<>(this, &NetworkManager::OnQuit)); }

void NetworkManager::OnDisable() { GlobalManager::OnQuit.Remove(Engine::Delegate<>(this, &NetworkManager::OnQuit)); }

void NetworkManager::OnDestroy() {
    // Withdrawn before the base class tears the entity down, so the accessors stop handing out its
    // parts first.
    static_cast<ManagerContext&>(*network).MakeDefault(false);
    Entity::OnDestroy();
}

void NetworkManager::OnQuit() {
    // The state is tested here so that quitting without a session logs no warnings. The client
    // goes first, as in StopHost.
    if (client && client->state == ConnectState::Connected) StopClient();
    if (server && server->isActive) StopServer();
}

}  // namespace Corvane::Net
