/*
 * Builds the network manager, starts the server and runs it one frame at a time while measuring
 * it. Start has to succeed before Frame or traffic is called, because both use the pointers it
 * sets without a test; readers such as clients() and port() answer zero before then. Frame gathers
 * tick and CPU times, and the event handlers installed by Start keep the connection counts. Stop
 * ends the server and the framework.
 */
#include "Apps/Server/ServerRunner.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Apps/Bots/BotPlayer.h"
#include <corvane/framework/BaseKit/AssetPlatform.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>

namespace Corvane::Apps {

namespace {

// CPU time of the calling thread alone, so only the difference of two readings on the same thread
// means anything, and work on other threads is left out.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string Address(const Net::NetworkTransport& transport, std::int32_t id) {
    const Udp::Connection* connection = transport.server ? transport.server->GetConnection(id) : nullptr;
    return connection ? connection->endPoint.ToString() : std::string("?");
}

}  // namespace

// Inside the initialiser, options names the parameter, which hides the member of the same name.
ServerRunner::ServerRunner(ServerOptions options) : options(std::move(options)) {}

ServerRunner::~ServerRunner() { Stop(); }

bool ServerRunner::Start(std::string& error) {
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    FrameworkBoot::Boot();
    // Shared by both ways to the manager, template or code, so the caller's options apply alike.
    // They have to be in place before StartServer below.
    const auto configure = [this](Net::NetworkManager& manager, Net::NetworkTransport& udp) {
        manager.tickRate = options.tickRate;
        manager.connection = options.maxConnections;
        udp.port = options.port;
        udp.bindAddress = options.bind;
        if (options.botPlayers) manager.player = Bots::BotPlayer::RegisterTemplate();
        if (options.discovery) {
            auto* lan = manager.sceneObject()->AddComponent<Net::NetworkDiscovery>();
            lan->broadcastPort = options.discoveryPort;
        }
    };
    Engine::SceneObject* instance = LoadTemplate();
    templated = instance != nullptr;
    network = templated ? Net::NetworkPrefab::Complete(instance, configure) : Net::NetworkPrefab::Build(configure);
    if (!network) {
        error = "the network manager could not be built";
        return false;
    }
    transport = static_cast<Net::NetworkTransport*>(network->transport.get());
    Net::ServerManager* server = network->server;
    if (!server || !transport) {
        error = "the network manager could not be built";
        return false;
    }
    // Both handlers are added before StartServer, so that no connect is missed.
    server->OnConnect.Add(Engine::Delegate<Net::NetworkClient*>(network, [this](Net::NetworkClient* client) {
        ++counts.connects;
        counts.peakClients = std::max<std::uint64_t>(counts.peakClients, this->clients());
        if (options.logConnections)
            std::printf("connect    %11d  %s  (%zu clients)\n", client->clientId,
                        Address(*transport, client->clientId).c_str(), this->clients());
    }));
    server->OnDisconnect.Add(Engine::Delegate<Net::NetworkClient*>(network, [this](Net::NetworkClient* client) {
        // Outside a transport report (the host's local client leaving) this side ended it.
        const std::string reason(transport->disconnectReason().empty() ? "Local" : transport->disconnectReason());
        ++counts.disconnects[reason];
        if (options.logConnections)
            std::printf("disconnect %11d  %s  (%zu clients left)\n", client->clientId, reason.c_str(),
                        this->clients() - 1);
    }));
    // A view radius turns interest management on, read by the server at its start: cells of half
    // the radius, and a tenth of it as the margin an object at the edge may wander.
    Bots::BotPlayer::worldSize = options.botPlayers ? options.worldSize : 0;
    if (options.viewRadius > 0 && network->setting) {
        const auto radius = static_cast<float>(options.viewRadius);
        network->setting->interestManagement = true;
        network->setting->interestViewRadius = radius;
        // A radius of 50 gives cells of 25 and a margin of 5. Below a radius of 2 the floor holds,
        // so a radius of 1 gets cells of 1, not 0.5.
        network->setting->interestCellSize = std::max(1.0f, radius / 2);
        network->setting->interestHysteresis = radius / 10;
    }
    network->StartServer();
    // StartServer's outcome is read from the bound port: a listening server has a nonzero one even
    // when port 0 asked for a free one.
    if (transport->boundPort() == 0) {
        error = "cannot listen on port " + std::to_string(options.port);
        return false;
    }
    if (Net::NetworkDiscovery* lan = Net::NetworkManager::Discovery()) {
        // Not being found on the local network is no reason not to serve.
        try {
            lan->ServerBroadcast();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corvane-server: LAN discovery is off: %s\n", e.what());
        }
    }
    // Asks the running server whether it has interest management, since the settings above are
    // only a request.
    interest = server->visibility() != nullptr;
    started = true;
    return true;
}

std::uint64_t ServerRunner::disconnects() const {
    std::uint64_t total = 0;
    for (const auto& [reason, count] : counts.disconnects) total += count;
    return total;
}

// Returns null whenever the packed template can't be had: no content folder, no Linux folder in
// it, no asset manager, or a load that fails or takes over 10 s. Start then has the manager built
// in code, so missing content doesn't stop the server.
Engine::SceneObject* ServerRunner::LoadTemplate() {
    std::error_code failed;
    if (options.content.empty() ||
        !std::filesystem::is_directory(std::filesystem::path(options.content) / "Linux", failed))
        return nullptr;
    Engine::Application::SetStreamingFolder(options.content);
    SettingManager::Instance()->platform = AssetPlatform::Linux;
    Core::AssetManager* asset = GlobalManager::Asset();
    if (!asset) return nullptr;
    auto load = asset->Load<Engine::SceneObject>(Net::NetworkPrefab::PATH);
    // Bundle opens complete on worker threads and resume in a frame; a few frames suffice.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The caller's frame loop has not begun yet, so frames are run here to let the load resume;
    // the short sleep keeps the wait from spinning.
    while (!load.IsCompleted() && std::chrono::steady_clock::now() < end) {
        Engine::FrameLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return load.IsCompleted() && !load.IsFaulted() ? load.Result() : nullptr;
}

// A frame counts as a tick when it moved the server's sendTime; only then is its wall time kept,
// while CPU time is added for each frame. At 100 frames and 30 ticks a second about 30 frames are
// recorded and the other 70 are not.
void ServerRunner::Frame() {
    const double sendBefore = network->server->sendTime;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    Engine::FrameLoop::RunFrame();
    cpu += ThreadCpuSeconds() - cpuStart;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    if (network->server->sendTime != sendBefore) {
        ticksSinceTake.push_back(ms);
        allTicks.push_back(ms);
    }
}

// started is cleared first, which makes a second call, such as the destructor's after an explicit
// Stop, do nothing. The server goes down while the framework is still up.
void ServerRunner::Stop() {
    if (!started) return;
    started = false;
    if (network && network->server && network->server->isActive) network->StopServer();
    FrameworkBoot::Shutdown();
}

std::size_t ServerRunner::clients() const { return network ? network->server->connections() : 0; }

std::size_t ServerRunner::readyClients() const {
    std::size_t ready = 0;
    if (network)
        for (const auto& [id, client] : network->server->clients) ready += client->isReady ? 1 : 0;
    return ready;
}

std::size_t ServerRunner::spawnedObjects() const { return network ? network->server->spawns.size() : 0; }

std::uint64_t ServerRunner::messagesIn() const { return network ? network->server->messagesIn() : 0; }
std::uint64_t ServerRunner::messagesOut() const { return network ? network->server->messagesOut() : 0; }

// The reference leads to the transport's own figures; a caller that needs the numbers after Stop
// has to copy them first.
const Net::NetworkTransport::Traffic& ServerRunner::traffic() const { return transport->serverTraffic(); }

// Connections without a peer are left out of both sum and count: 20 ms, 40 ms and one without a
// peer give 30, not 20. No connections give 0.
double ServerRunner::meanRoundTripMs() const {
    if (!transport || !transport->server) return 0;
    double sum = 0;
    std::size_t count = 0;
    for (const std::int32_t id : transport->server->ConnectionIds()) {
        const Udp::Connection* connection = transport->server->GetConnection(id);
        if (!connection || !connection->peer) continue;
        sum += connection->peer->GetProtocol().roundTripTimeSmooth;
        ++count;
    }
    return count ? sum / static_cast<double>(count) : 0;
}

std::size_t ServerRunner::sessionBytes() const {
    return transport && transport->server ? transport->server->MemoryBytes() : 0;
}

std::uint16_t ServerRunner::port() const { return transport ? transport->boundPort() : 0; }

// The swap hands the list over without copying and leaves an empty one; allTicks keeps the same
// times for the whole run.
std::vector<double> ServerRunner::TakeTickTimes() {
    std::vector<double> taken;
    taken.swap(ticksSinceTake);
    return taken;
}

// Clears the measurements only; the connect and disconnect counts stay.
void ServerRunner::ResetFigures() {
    ticksSinceTake.clear();
    allTicks.clear();
    cpu = 0;
}

bool ServerRunner::answersDiscovery() const {
    const Net::NetworkDiscovery* lan = Net::NetworkManager::Discovery();
    return lan && lan->isAnswering();
}

}  // namespace Corvane::Apps
