#include "Apps/Bots/ArenaBots.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "Apps/Bots/PlayerBot.h"
#include "Apps/Server/LogTally.h"
#include "Apps/UdpTool/Console.h"
#include "Game/ArenaBot.h"
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/MatchState.h"
#include "Platform/FrameLoop.h"
#include "Platform/Time.h"

namespace Corvane::Bots {

namespace Console = Corvane::UdpTool::Console;

int PlayArena(int count, std::int32_t tickRate, const std::string& host, std::uint16_t port, int perFrame,
              double seconds, Apps::LogTally& log) {
    Game::ArenaPlayer::Register();
    Game::ArenaPlayer::playSounds = false;  // no content here, and nobody listens
    Game::ArenaItem::Register();
    Game::MatchState::Register();
    std::vector<std::unique_ptr<PlayerBot>> bots;
    std::vector<Game::ArenaBot> brains;
    for (int i = 0; i < count; ++i) {
        bots.push_back(std::make_unique<PlayerBot>(i, tickRate, i + 1));
        brains.emplace_back("hello from arena bot " + std::to_string(i));
    }
    std::printf("%d arena bots against %s:%u for %.0f s\n", count, host.c_str(), port, seconds);
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const bool terminal = Console::IsTerminal();
    const auto start = Clock::now();
    auto nextStatus = start + std::chrono::seconds(1);
    std::size_t started = 0;
    std::vector<bool> seen(bots.size(), false);
    bool lost = false, stopped = false;
    double last = Engine::Time::unscaledTime();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (Console::StopRequested()) {
            stopped = true;
            break;
        }
        const auto frameStart = Clock::now();
        for (int i = 0; i < perFrame && started < bots.size(); ++i) bots[started++]->Connect(host, port);
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        const double now = Engine::Time::unscaledTime();
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (auto* client = bots[i]->client()) brains[i].Update(*client, now, static_cast<float>(now - last));
        last = now;
        for (auto& bot : bots) bot->AfterUpdate();
        for (std::size_t i = 0; i < started; ++i) {
            if (bots[i]->connected()) seen[i] = true;
            if (seen[i] && !bots[i]->connected()) lost = true;
        }
        if (Clock::now() >= nextStatus) {
            std::size_t playing = 0, objects = 0;
            for (std::size_t i = 0; i < bots.size(); ++i) {
                playing += brains[i].player() ? 1 : 0;
                objects += bots[i]->objects();
            }
            char line[256];
            std::snprintf(line, sizeof line, "started %zu playing %zu | objects %zu | calls run %llu", started, playing,
                          objects, static_cast<unsigned long long>(Game::ArenaPlayer::callsRun.load()));
            std::printf(terminal ? "\r\033[K%s" : "%s\n", line);
            std::fflush(stdout);
            nextStatus += std::chrono::seconds(1);
        }
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    if (terminal) std::printf("\n");
    int played = 0, heardOwn = 0, pickups = 0;
    for (std::size_t i = 0; i < bots.size(); ++i) {
        Game::ArenaPlayer* own = brains[i].player();
        if (own && brains[i].walked() > 0.0f) ++played;
        if (own) {
            pickups += own->pickupsHeard;
            const std::string hello = "hello from arena bot " + std::to_string(i);
            for (const auto& line : own->chatHeard)
                if (line.find(hello) != std::string::npos) {
                    ++heardOwn;
                    break;
                }
        }
    }
    std::printf("summary: %d bots, %d played, %d heard their hello come back, %d pickups heard\n", count, played,
                heardOwn, pickups);
    // Before the bots' own goodbyes below: only how the server or the network ended them counts.
    std::map<std::string, int> reasons;
    for (const auto& bot : bots)
        if (!bot->disconnectReason().empty()) ++reasons[bot->disconnectReason()];
    std::printf("  disconnects:");
    if (reasons.empty()) std::printf(" none");
    for (const auto& [reason, n] : reasons) std::printf(" %s %d", reason.c_str(), n);
    std::printf("\n  warnings %llu, errors %llu\n", static_cast<unsigned long long>(log.warnings()),
                static_cast<unsigned long long>(log.errors()));
    for (const auto& line : log.kept()) std::printf("    %s\n", line.c_str());
    for (auto& bot : bots) bot->Disconnect();
    for (int i = 0; i < 5; ++i) {
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->AfterUpdate();
    }
    bots.clear();
    Engine::FrameLoop::RunFrame();
    const bool ok = !stopped && !lost && played == count && heardOwn == count && log.errors() == 0;
    std::printf("%s\n", ok ? "every bot played the arena" : "NOT every bot played the arena");
    return ok ? 0 : 1;
}

}  // namespace Corvane::Bots
