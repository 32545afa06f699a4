#pragma once
// PlayerBot: a bot that plays: a network context of its own (over its own UDP transport on its
// own scene object) with a client manager that spawns what the server spawns, among it its BotPlayer, which it moves
// and which pings the server. The swarm that made it owns it and drives its two frame steps.
#include <cstdint>
#include <memory>
#include <string>

#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Bots {

class PlayerBot {
public:
    PlayerBot(int index, std::int32_t tickRate, std::uint64_t seed);
    ~PlayerBot();
    PlayerBot(const PlayerBot&) = delete;
    PlayerBot& operator=(const PlayerBot&) = delete;

    void Connect(const std::string& host, std::uint16_t port);
    void Disconnect();
    void EarlyUpdate();
    void AfterUpdate();

    [[nodiscard]] bool connected() const;
    /// Connected, or still trying to.
    [[nodiscard]] bool connecting() const;
    [[nodiscard]] bool ready() const;
    [[nodiscard]] std::size_t objects() const;
    [[nodiscard]] Net::ClientManager* client() const { return manager.get(); }
    [[nodiscard]] Net::NetworkTransport* transport() const { return udp.get(); }
    /// Why the connection last ended ("Goodbye", "Timeout", ...); empty while it never did.
    [[nodiscard]] const std::string& disconnectReason() const { return endReason; }

private:
    std::uint64_t seed;
    bool seeded = false;
    Engine::Handle<Net::NetworkTransport> udp;
    std::unique_ptr<Net::NetContext> context;
    Engine::Handle<Net::ClientManager> manager;
    std::string endReason;
};

}  // namespace Corvane::Bots
