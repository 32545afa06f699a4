/*
 * Drives a group of bots on one frame loop and sums up their results. Frame must be called
 * repeatedly: it starts waiting bots in index order, then places the bots' receive and send steps
 * around the engine frame. The query methods compute their answers from the bots on each call, so
 * they reflect the moment they are asked.
 */
#include "Apps/Bots/BotSwarm.h"

#include <algorithm>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

namespace Corvane::Bots {

BotSwarm::BotSwarm(int count, std::int32_t tickRate, std::string host, std::uint16_t port, int perFrame)
    : host(std::move(host)), port(port), perFrame(std::max(1, perFrame)) {
    members.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) members.push_back(std::make_unique<Bot>(i, tickRate));
}

void BotSwarm::Frame() {
    // next is the index of the first bot not yet started. With 120 bots and 50 per frame, three
    // frames start 50, 50 and 20.
    for (int i = 0; i < perFrame && next < members.size(); ++i) members[next++]->Connect(host, port);
    for (auto& bot : members) bot->EarlyUpdate();
    Engine::FrameLoop::RunFrame();
    // Read after the engine frame, so the send steps share one time that belongs to this frame.
    const double now = Engine::Time::unscaledTimeAsDouble();
    for (auto& bot : members) bot->AfterUpdate(now);
}

void BotSwarm::Disconnect() {
    for (auto& bot : members) bot->Disconnect();
    for (auto& bot : members) bot->EarlyUpdate();
    Engine::FrameLoop::RunFrame();
}

BotSwarm::Figures BotSwarm::figures() const {
    Figures figures;
    figures.started = next;
    double sum = 0;
    std::size_t measured = 0;
    for (const auto& bot : members) {
        figures.connecting += bot->state() == Bot::State::Connecting ? 1 : 0;
        figures.connected += bot->state() == Bot::State::Connected ? 1 : 0;
        figures.ready += bot->ready() ? 1 : 0;
        figures.pongs += bot->pongs();
        // Bots without a measured round trip are left out, as their zero would pull the mean down.
        // Averages of 0.02 and 0.04 s with a third bot unmeasured give 30 ms.
        if (bot->roundTrip().start) {
            sum += bot->roundTrip().value;
            ++measured;
        }
    }
    figures.meanRoundTripMs = measured ? sum * 1000.0 / static_cast<double>(measured) : 0;
    return figures;
}

std::vector<double> BotSwarm::roundTripsMs() const {
    std::vector<double> all;
    for (const auto& bot : members)
        for (double trip : bot->roundTrips()) all.push_back(trip * 1000.0);
    return all;
}

std::map<std::string, std::uint64_t> BotSwarm::disconnects() const {
    std::map<std::string, std::uint64_t> byReason;
    for (const auto& bot : members)
        if (bot->disconnects() > 0) byReason[bot->disconnectReason()] += static_cast<std::uint64_t>(bot->disconnects());
    return byReason;
}

bool BotSwarm::allStayedConnected() const {
    // False until the last bot has been started. The count is tested as well as the state, since a
    // bot that dropped and came back is connected again.
    if (next < members.size()) return false;
    return std::all_of(members.begin(), members.end(), [](const auto& bot) {
        return bot->state() == Bot::State::Connected && bot->disconnects() == 0;
    });
}

}  // namespace Corvane::Bots
