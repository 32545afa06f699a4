#pragma once
// Bot: one client of a bot swarm, built from the network runtime's pieces rather than its
// client manager (which exists once per process): its own UDP transport on its own scene
// object, a connection to the server with the runtime's batching and timeline, and the handlers
// a client needs to connect, become ready, keep its timeline and ping. The swarm that made a
// bot owns it and drives its two frame steps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/session/NetworkAverage.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Bots {

class Bot {
public:
    enum class State { Idle, Connecting, Connected, Disconnected };

    /// `tickRate`: how often the bot sends its time snapshot (the server's rate is the usual
    /// choice). The transport is created on a new scene object of the active scene.
    Bot(int index, std::int32_t tickRate);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    void Connect(const std::string& host, std::uint16_t port);
    /// Says goodbye to the server (the disconnect is reported as "Local").
    void Disconnect();
    /// Receive and advance the timeline.
    void EarlyUpdate();
    /// Time snapshot on each send tick, ping every 2 s, flush.
    void AfterUpdate(double now);

    [[nodiscard]] State state() const { return current; }
    /// The server has answered the ready message (its snapshots arrive).
    [[nodiscard]] bool ready() const { return confirmed; }
    [[nodiscard]] const Net::NetworkAverage& roundTrip() const { return roundTripTime; }
    /// Every measured round trip, seconds.
    [[nodiscard]] const std::vector<double>& roundTrips() const { return samples; }
    [[nodiscard]] std::uint64_t pongs() const { return pongCount; }
    [[nodiscard]] const std::string& disconnectReason() const { return reason; }
    [[nodiscard]] int disconnects() const { return disconnectCount; }
    [[nodiscard]] Net::NetworkServer* connection() const { return link.get(); }
    [[nodiscard]] Net::NetworkTransport* transport() const { return udp.get(); }
    [[nodiscard]] int index() const { return number; }

private:
    void OnConnected();
    void OnDisconnected();
    void OnReceive(Net::ArraySegment batch, Net::Channel channel);
    void RegisterHandlers();

    int number;
    std::int32_t tickRate;
    State current = State::Idle;
    bool confirmed = false;
    double sendTime = 0;
    double pingTime = 0;
    Engine::Handle<Net::NetworkTransport> udp;
    std::unique_ptr<Net::SettingManager> settings;
    std::unique_ptr<Net::NetworkServer> link;
    // A connection dropped inside its own call chain lives until the next early step.
    std::unique_ptr<Net::NetworkServer> retired;
    Net::NetworkPeer::Handlers handlers;
    Net::NetworkAverage roundTripTime{6};
    std::vector<double> samples;
    std::uint64_t pongCount = 0;
    std::string reason;
    int disconnectCount = 0;
};

}  // namespace Corvane::Bots
