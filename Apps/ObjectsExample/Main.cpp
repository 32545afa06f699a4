// corvane-objects-example: a dedicated server and one client over loopback UDP in one process.
// The client's player reports a hit with a server RPC; the server raises the player's score
// (a sync var) and cheers every client (a client RPC). Exit code 0 once the client has seen
// both, 1 after 10 seconds without.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>

#include <corvane/apps/CommandLine.h>
#include "ArenaPlayer.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>

using namespace Corvane;

int main(int argc, char** argv) {
    CLI::App app{
        "corvane-objects-example: a dedicated server and one client over loopback UDP; the client scores with a server "
        "RPC and hears the cheer"};
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    FrameworkBoot::Boot();
    Net::NetworkGenerator::RuntimeInitializeOnLoad();

    // The player template: a network object with the player behaviour.
    Net::NetworkTemplates::Register("Player", [] {
        auto* go = Engine::SceneObject::Create("Player");
        go->SetActive(false);
        go->AddComponent<Net::NetworkObject>();
        go->AddComponent<Game::ArenaPlayer>();
        go->SetActive(true);
        return go;
    });
    auto* model = Engine::SceneObject::Create("PlayerTemplate");
    model->SetActive(false);
    model->AddComponent<Net::NetworkObject>()->assetId = "Player";

    // The server: the process's network manager on an ephemeral loopback port.
    Net::NetworkTransport* serverUdp = nullptr;
    Net::NetworkManager* network = Net::NetworkPrefab::Build([&](Net::NetworkManager& m, Net::NetworkTransport& t) {
        t.address = "127.0.0.1";
        t.port = 0;
        serverUdp = &t;
        m.player = model;
    });
    network->StartServer();

    // The client: a network context of its own over its own transport, with a client manager.
    auto* clientObject = Engine::SceneObject::Create("Client");
    clientObject->SetActive(false);
    auto* clientUdp = clientObject->AddComponent<Net::NetworkTransport>();
    clientObject->SetActive(true);
    Net::NetContext context(clientUdp, 30);
    Net::ClientManager* client = &context.AddClient();
    clientUdp->address = "127.0.0.1";
    clientUdp->port = serverUdp->boundPort();
    client->StartClient(std::nullopt);

    bool hit = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Game::ArenaPlayer* own = nullptr;
    while (std::chrono::steady_clock::now() < end) {
        client->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        client->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const auto& [id, object] : client->spawns)
            if (object->isOwner) own = object->sceneObject()->GetComponent<Game::ArenaPlayer>();
        if (own && !hit) {
            std::printf("client: hit for 5\n");
            own->Hit(5);
            hit = true;
        }
        if (own && own->heard.size() >= 2) {
            std::printf(
                "done: score %d on the server\n",
                network->server->spawns.begin()->second->sceneObject()->GetComponent<Game::ArenaPlayer>()->score);
            client->StopClient();
            network->StopServer();
            return 0;
        }
    }
    std::printf("the client did not hear back\n");
    return 1;
}
