#pragma once
// SceneManager (network): moves every peer of a session from one scene to another. The server
// decides: it takes every client out of the ready state, tells them which scene to load, loads
// it itself (through the framework's scene manager) and spawns the new scene's objects. Each
// client pauses its message handling, loads the same scene and declares itself ready again,
// which brings it the new spawns. A component of the network manager, reached through
// NetworkManager::Scene(); distinct from the framework's Core::SceneManager, which loads.
//
// A client manager of its own (a bot in the server's process) shares the process's scenes with
// the server: it pauses and re-readies like any client but does not load the scene again.
#include <string>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Task.h>

namespace Corvane::Net {

class ClientManager;

class SceneManager : public Corvane::Component<NetworkManager> {
public:
    /// The scene this peer last started to load on the server's request.
    std::string sceneName;
    Engine::CallbackList<std::string> OnClientChangeScene;
    Engine::CallbackList<std::string> OnServerChangeScene;
    /// A client finished loading; the name of the scene now active.
    Engine::CallbackList<std::string> OnClientSceneChanged;
    Engine::CallbackList<std::string> OnServerSceneChanged;

    /// Server (or host): changes every peer's scene. Returns at once; the load runs on.
    void LoadScene(const std::string& name);
    /// Client: the server asked for `name`. `client` is the client manager that was asked (none:
    /// the process's own).
    void ClientLoadScene(const std::string& name, ClientManager* client = nullptr);
    void OnLoadComplete();
    void OnServerSceneLoadCompleted();
    void OnClientSceneLoadCompleted(ClientManager* client = nullptr);

private:
    Engine::Task<void> RunServerLoad(std::string name);
    Engine::Task<void> RunClientLoad(std::string name, ClientManager* client);
};

}  // namespace Corvane::Net
