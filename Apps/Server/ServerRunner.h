#pragma once
// ServerRunner: a headless dedicated server: the framework booted, a network manager in server
// mode (from the "Prefabs/NetworkManager" template of the content, else built in code), and the frame
// loop driven one frame at a time so that each frame's work can be timed. It keeps the figures
// the status line and the summary print. Used by corvane-server and by the session benchmark.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/NetworkTransport.h>

namespace Engine {
class SceneObject;
}

namespace Corvane::Apps {

struct ServerOptions {
    std::string bind;  // empty: every address, IPv4 and IPv6
    std::uint16_t port = 20974;
    std::int32_t tickRate = 30;
    std::uint32_t maxConnections = 100;
    bool logConnections = true;  // one line per connect and disconnect
    bool discovery = true;       // answer LAN discovery requests
    std::uint16_t discoveryPort = Net::NetworkDiscovery::DefaultPort;
    // Packed content holding "Prefabs/NetworkManager" (a folder with the platform's bundles
    // under Linux/); empty or unusable: the network manager is built in code.
    std::string content;
    // The player template is the bots' BotPlayer: every client gets a player object it moves
    // and pings with (corvane-bots --players).
    bool botPlayers = false;
    // Side of the square world the players move in, metres (corvane-bots --world-size); 0: none
    // given. With a view radius it sizes the interest grid.
    double worldSize = 0;
    // How far a client sees, metres; 0: everyone sees everyone (the runtime's default). Above 0
    // it turns on the server manager's interest management at start (ServerRunner::
    // viewRadiusHonoured() says whether it took).
    double viewRadius = 0;
};

class ServerRunner {
public:
    struct Totals {
        std::uint64_t connects = 0;
        std::uint64_t peakClients = 0;
        std::map<std::string, std::uint64_t> disconnects;  // by reason
    };

    explicit ServerRunner(ServerOptions options);
    ~ServerRunner();
    ServerRunner(const ServerRunner&) = delete;
    ServerRunner& operator=(const ServerRunner&) = delete;

    /// Boots and starts listening; false with a reason when the port cannot be had.
    bool Start(std::string& error);
    /// One frame; its work is timed (wall and thread CPU).
    void Frame();
    /// Stops the server (every client is told goodbye) and quits the application.
    void Stop();

    [[nodiscard]] std::size_t clients() const;
    [[nodiscard]] std::size_t readyClients() const;
    /// Network objects the server has spawned.
    [[nodiscard]] std::size_t spawnedObjects() const;
    [[nodiscard]] std::uint64_t messagesIn() const;
    [[nodiscard]] std::uint64_t messagesOut() const;
    [[nodiscard]] const Net::NetworkTransport::Traffic& traffic() const;
    /// Mean smoothed round trip of the connected clients' sessions, ms (0 without clients).
    [[nodiscard]] double meanRoundTripMs() const;
    [[nodiscard]] std::uint16_t port() const;
    /// Heap bytes the UDP server holds for its sessions (the connections' batchers, readers and
    /// RPC blocks are not in it): a floor of the memory per client.
    [[nodiscard]] std::size_t sessionBytes() const;
    /// Whether LAN discovery requests are being answered.
    [[nodiscard]] bool answersDiscovery() const;
    [[nodiscard]] const Totals& totals() const { return counts; }
    /// Whether the network manager came from the content's template (else it was built in code).
    [[nodiscard]] bool fromTemplate() const { return templated; }
    /// Whether the server limits what each client sees to `viewRadius` (false with a radius of 0).
    [[nodiscard]] bool viewRadiusHonoured() const { return interest; }
    /// Disconnects since start, whatever their reason.
    [[nodiscard]] std::uint64_t disconnects() const;

    /// Work of the frames that ran a send tick since the last call, ms.
    std::vector<double> TakeTickTimes();
    /// Every send-tick frame's work since start, ms.
    [[nodiscard]] const std::vector<double>& allTickTimes() const { return allTicks; }
    [[nodiscard]] std::uint64_t ticks() const { return allTicks.size(); }
    /// Thread CPU time spent in frames since start, seconds.
    [[nodiscard]] double cpuSeconds() const { return cpu; }
    /// Resets the tick and CPU figures (the benchmark measures a steady window).
    void ResetFigures();

private:
    // An instance of the content's network manager template, or null.
    Engine::SceneObject* LoadTemplate();

    ServerOptions options;
    Net::NetworkManager* network = nullptr;
    Net::NetworkTransport* transport = nullptr;
    Totals counts;
    std::vector<double> ticksSinceTake;
    std::vector<double> allTicks;
    double cpu = 0;
    bool started = false;
    bool templated = false;
    bool interest = false;
};

}  // namespace Corvane::Apps
