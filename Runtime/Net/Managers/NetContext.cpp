/*
 * Routes what a session's connections and objects ask of their context to the server or client
 * half behind it. The halves are looked up at the time of use through the virtual server() and
 * client(), so a derived context can supply other managers and the forwarding still works. When a
 * half is absent, calls to it do nothing or give a neutral answer such as null, false or an empty
 * table. AddClient and AddServer make managers on demand, and the destructor stops, detaches and
 * destroys them.
 */
#include <corvane/net/managers/NetContext.h>

#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/DataObject.h>

namespace Corvane::Net {

// The transport is only held by handle and is not destroyed with the context; the settings object
// is created here and goes with it.
NetContext::NetContext(Transport* transport, std::int32_t tickRate)
    : ownTransport(transport), ownTickRate(tickRate), ownSetting(std::make_unique<SettingManager>()) {}

// Works on the own handles and not on server() and client(), so managers that a derived context
// merely adopted are neither stopped nor destroyed here.
NetContext::~NetContext() {
    // The managers this context made stop first: their objects let go of the session (template
    // copies are destroyed, scene objects reset) before the managers go.
    if (ClientManager* own = ownClient.get(); own && own->isActive()) own->StopClient();
    if (ServerManager* own = ownServer.get(); own && own->isActive) own->StopServer();
    if (ClientManager* own = ownClient.get()) {
        // The back pointer is cleared before Destroy, so nothing the manager does while being
        // destroyed can reach this half-destroyed context.
        own->context = nullptr;
        Engine::Object::Destroy(own);
    }
    if (ServerManager* own = ownServer.get()) {
        own->context = nullptr;
        Engine::Object::Destroy(own);
    }
    // An object still naming this context (destroyed later this frame, or kept by its scene)
    // answers to the default one from now on.
    for (NetworkObject* object : NetworkObject::All())
        if (object->context == this) object->context = nullptr;
}

ClientManager& NetContext::AddClient() {
    if (!ownClient) {
        ownClient = Engine::DataObject::Create<ClientManager>();
        Adopt(ownClient.get());
    }
    return *ownClient.get();
}

ServerManager& NetContext::AddServer() {
    if (!ownServer) {
        ownServer = Engine::DataObject::Create<ServerManager>();
        Adopt(ownServer.get());
    }
    return *ownServer.get();
}

// Sets the back pointer only. Ownership does not change: a manager is destroyed by this context
// only if AddClient or AddServer stored it in an own handle.
void NetContext::Adopt(ClientManager* manager) {
    if (manager) manager->context = this;
}

void NetContext::Adopt(ServerManager* manager) {
    if (manager) manager->context = this;
}

void NetContext::SetTransport(Transport* transport) { ownTransport = transport; }

Transport* NetContext::transport() const { return ownTransport.get(); }

SessionSetting* NetContext::setting() const { return settings(); }

SpawnTable& NetContext::None() {
    // What a context without that half lists: nothing (kept empty).
    static SpawnTable none;
    // One table is shared by all contexts and handed out by mutable reference, so it is emptied on
    // each call; an entry a caller put in does not survive to the next.
    none.clear();
    return none;
}

SpawnTable& NetContext::serverSpawns() const {
    ServerManager* half = server();
    return half ? half->spawns : None();
}

SpawnTable& NetContext::clientSpawns() const {
    ClientManager* half = client();
    return half ? half->spawns : None();
}

void NetContext::EarlyUpdate() {
    if (ServerManager* half = server()) half->EarlyUpdate();
    if (ClientManager* half = client()) half->EarlyUpdate();
}

void NetContext::AfterUpdate() {
    if (ServerManager* half = server()) half->AfterUpdate();
    if (ClientManager* half = client()) half->AfterUpdate();
}

NetworkMode NetContext::mode() const {
    // Outside play the mode is None even if a manager still counts as active. Otherwise the halves
    // add up: server alone gives 2, client alone 1, both 3 and neither 0.
    if (!Engine::Application::isPlaying()) return NetworkMode::None;
    int value = 0;
    if (serverActive()) value += 2;
    if (clientActive()) value += 1;
    return static_cast<NetworkMode>(value);
}

bool NetContext::isHost() const { return mode() == NetworkMode::Host; }

void NetContext::DeliverToServer(ArraySegment batch, Channel channel) {
    // The batch enters the server as if received from the client with id HostId, without passing
    // through the transport.
    if (ServerManager* half = server()) half->OnServerReceive(NetworkConst::HostId, batch, channel);
}

void NetContext::DeliverToClient(ArraySegment batch, Channel channel) {
    if (ClientManager* half = client()) half->OnClientReceive(batch, channel);
}

NetworkServer* NetContext::localConnection() const { return clientConnection(); }

void NetContext::OnServerConnectionDropped() {
    // Only readiness is withdrawn; the client half is not stopped here.
    if (ClientManager* half = client()) half->isReady = false;
}

bool NetContext::serverActive() const {
    const ServerManager* half = server();
    return half && half->isActive;
}

const ObjectContext::Clients* NetContext::serverClients() const {
    const ServerManager* half = server();
    return half ? &half->clients : nullptr;
}

Channel NetContext::serverRpcChannel() const {
    const ServerManager* half = server();
    return half ? half->rpcChannel : Channel::Unreliable;
}

void NetContext::ServerSendClientRpc(const NetworkObject& object, const ClientRpcMessage& message, Channel channel) {
    if (ServerManager* half = server()) half->SendClientRpc(object, message, channel);
}

bool NetContext::ServerSees(const NetworkClient& connection, const NetworkObject& object) const {
    const ServerManager* half = server();
    // Without a server half there is nothing to restrict visibility, so the answer is true, unlike
    // the other queries, which fall back to false or null.
    return !half || half->Sees(connection, object);
}

void NetContext::ServerDestroy(NetworkObject& object) {
    if (ServerManager* half = server()) half->Destroy(object);
}

bool NetContext::clientActive() const {
    const ClientManager* half = client();
    return half && half->isActive();
}

bool NetContext::clientReady() const {
    const ClientManager* half = client();
    return half && half->isReady;
}

NetworkServer* NetContext::clientConnection() const {
    const ClientManager* half = client();
    return half ? half->connection.get() : nullptr;
}

NetworkObject* NetContext::ClientSpawned(std::uint32_t objectId) const {
    const ClientManager* half = client();
    if (!half) return nullptr;
    const auto found = half->spawns.find(objectId);
    return found != half->spawns.end() ? found->second.get() : nullptr;
}

NetworkObject* NetContext::FindSpawned(std::uint32_t objectId) const {
    // An active server's table decides alone. On a host, an id missing there gives null even if
    // the client table lists it.
    if (serverActive()) {
        const SpawnTable& table = server()->spawns;
        const auto found = table.find(objectId);
        return found != table.end() ? found->second.get() : nullptr;
    }
    return clientActive() ? ClientSpawned(objectId) : nullptr;
}

void NetContext::ClientForget(NetworkObject& object) {
    ClientManager* half = client();
    if (!half) return;
    const auto found = half->spawns.find(object.objectId);
    // The id alone is not enough: if id 7 now belongs to another object, a late call for the old
    // one must leave the new entry in place.
    if (found != half->spawns.end() && found->second.identity() == &object) half->spawns.erase(found);
}

double NetContext::fixedTime() const {
    // The server's clock wins on a host. A pure client follows its connection's timeline, and with
    // neither the time is 0.
    if (serverActive()) return LocalTime();
    if (const NetworkServer* link = clientConnection()) return link->localTimeline;
    return 0;
}

}  // namespace Corvane::Net
