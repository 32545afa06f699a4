/*
 * Drives a scene change on both sides of a session. On the server, LoadScene makes the clients
 * unready, sends them the scene name and loads the scene in a coroutine; on a client,
 * ClientLoadScene does the loading half. Both loads end in OnLoadComplete, which picks the
 * completion steps by the current mode. The isLoadScene flags on the server and client managers
 * mark a load in progress and are cleared on completion.
 */
#include <corvane/net/managers/SceneManager.h>

#include <algorithm>
#include <cctype>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Yield.h>

namespace Corvane::Net {

namespace {

// An empty name counts as blank too, since all_of is true for an empty range. The unsigned char
// matters: isspace is undefined for negative values.
bool IsBlank(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

void SceneManager::LoadScene(const std::string& name) {
    if (IsBlank(name)) {
        Engine::Log::Error("服务器不能加载空场景！");
        return;
    }
    ServerManager* server = NetworkManager::Server();
    // Only a repeat of the scene being loaded is refused; another name goes through.
    if (server && server->isLoadScene && name == sceneName) {
        Engine::Log::Error("服务器已经在加载 " + name + " 场景");
        return;
    }
    if (server) {
        server->copies.clear();
        for (const auto& [id, connection] : server->clients) server->copies.push_back(connection.get());
        // A local list, so the loop depends neither on the clients table nor on the shared scratch
        // vector.
        const std::vector<NetworkClient*> connections = server->copies;
        server->copies.clear();
        for (NetworkClient* connection : connections) server->SetReady(*connection, false);
    }
    OnServerChangeScene(name);
    if (!server || !server->isActive) return;
    sceneName = name;
    server->isLoadScene = true;
    (void)RunServerLoad(name);  // runs on by itself
}

// The name is taken by value because the coroutine outlives the caller's reference.
Engine::Task<void> SceneManager::RunServerLoad(std::string name) {
    {
        // The block ends before the co_await, so the pooled writer is not held while the scene
        // loads.
        auto writer = NetworkWriter::Pop();
        NetworkMessage::WriteMessage(*writer, SceneMessage(name));
        if (ServerManager* server = NetworkManager::Server())
            for (const auto& [id, connection] : server->clients)
                connection->Send(writer->ToArraySegment(), Channel::Reliable);
    }
    if (Core::SceneManager* scenes = GlobalManager::Scene()) co_await scenes->Load(name);
    OnLoadComplete();
}

void SceneManager::ClientLoadScene(const std::string& name, ClientManager* client) {
    if (IsBlank(name)) {
        Engine::Log::Error("客户端不能加载空场景！");
        return;
    }
    OnClientChangeScene(name);
    ClientManager* own = NetworkManager::Client();
    const bool ofItsOwn = client && client != own;
    if (!ofItsOwn) {
        ServerManager* server = NetworkManager::Server();
        // LoadScene has already set sceneName and started the load in this process.
        if (server && server->isActive) return;  // a host: the server half loads for both
        client = own;
    }
    if (!client) return;
    sceneName = name;
    client->isLoadScene = true;
    (void)RunClientLoad(name, ofItsOwn ? client : nullptr);
}

Engine::Task<void> SceneManager::RunClientLoad(std::string name, ClientManager* client) {
    if (client) {
        // The process's scenes are the server's: nothing to load, the pause lasts one frame.
        co_await Engine::NextFrame{};
        OnClientSceneLoadCompleted(client);
        co_return;
    }
    if (Core::SceneManager* scenes = GlobalManager::Scene()) co_await scenes->Load(name);
    OnLoadComplete();
}

void SceneManager::OnLoadComplete() {
    // The mode is read after the load, so a session that ended meanwhile gets no completion steps.
    switch (NetworkManager::Mode()) {
        case NetworkMode::Server:
            OnServerSceneLoadCompleted();
            break;
        case NetworkMode::Client:
            OnClientSceneLoadCompleted();
            break;
        case NetworkMode::Host:
            // Server first: the new scene's objects are spawned before the local client declares
            // itself ready.
            OnServerSceneLoadCompleted();
            OnClientSceneLoadCompleted();
            break;
        case NetworkMode::None:
            break;
    }
}

void SceneManager::OnServerSceneLoadCompleted() {
    ServerManager* server = NetworkManager::Server();
    if (!server) return;
    server->isLoadScene = false;
    server->SpawnObjects();
    OnServerSceneChanged(sceneName);
}

void SceneManager::OnClientSceneLoadCompleted(ClientManager* client) {
    if (!client) client = NetworkManager::Client();
    if (!client) return;
    client->isLoadScene = false;
    // The pause is lifted even if the connection was lost during the load, but only a connected
    // client becomes ready.
    if (client->state != ConnectState::Connected) return;
    if (!client->isReady) client->Ready();
    Core::SceneManager* scenes = GlobalManager::Scene();
    OnClientSceneChanged(scenes ? scenes->ToString() : std::string());
}

}  // namespace Corvane::Net
