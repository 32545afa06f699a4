#pragma once
// BotSwarm: N bot clients in one process on one frame loop. It starts them a few per frame
// (so that a thousand handshakes do not arrive in one burst), runs their frame steps around
// the engine's frame and sums up their state for the status line and the summary. It owns its
// bots.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Apps/Bots/Bot.h"

namespace Corvane::Bots {

class BotSwarm {
public:
    struct Figures {
        std::size_t started = 0;
        std::size_t connecting = 0;
        std::size_t connected = 0;
        std::size_t ready = 0;
        std::uint64_t pongs = 0;
        double meanRoundTripMs = 0;  // mean of the bots' averages
    };

    /// `perFrame`: how many bots begin connecting in each frame.
    BotSwarm(int count, std::int32_t tickRate, std::string host, std::uint16_t port, int perFrame = 50);

    /// Starts the next few bots, then runs one frame with every bot's steps around it.
    void Frame();
    /// Every bot says goodbye; a last frame carries the notices out.
    void Disconnect();

    [[nodiscard]] Figures figures() const;
    /// Every round trip measured so far, ms.
    [[nodiscard]] std::vector<double> roundTripsMs() const;
    /// Disconnects by reason, over all bots.
    [[nodiscard]] std::map<std::string, std::uint64_t> disconnects() const;
    /// Every bot was started, reached the server and never lost its connection.
    [[nodiscard]] bool allStayedConnected() const;
    [[nodiscard]] const std::vector<std::unique_ptr<Bot>>& bots() const { return members; }

private:
    std::vector<std::unique_ptr<Bot>> members;
    std::string host;
    std::uint16_t port;
    int perFrame;
    std::size_t next = 0;
};

}  // namespace Corvane::Bots
