/*
 * Plays a timed arena session with bots and turns the outcome into an exit code. The bot at index
 * i holds the connection and the brain at the same index acts through that bot's client, so the
 * two vectors must stay in step. A frame starts a few bots, runs their early step, the engine and
 * the brains, then their late step, and finally checks the connections. About once a second it
 * also looks for a winner and prints a status line. Results are read from the players before the
 * bots disconnect.
 */
#include "Apps/Bots/ArenaBots.h"

#include <algorithm>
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
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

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
        // This text is built again after the loop to find the hello in the chat each player heard,
        // so both places must be changed together.
        brains.emplace_back("hello from arena bot " + std::to_string(i));
    }
    std::printf("%d arena bots against %s:%u for %.0f s\n", count, host.c_str(), port, seconds);
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const bool terminal = Console::IsTerminal();
    const auto start = Clock::now();
    auto nextStatus = start + std::chrono::seconds(1);
    std::size_t started = 0;
    // Remembers that a bot was connected at least once. This tells a dropped connection, which
    // ends the run, from a first try that has not succeeded yet and may be repeated.
    std::vector<bool> seen(bots.size(), false);
    // A server that is still booting refuses the first tries: a bot that never got in tries again.
    std::vector<double> retryAt(bots.size(), 0.0);
    constexpr double retrySeconds = 0.5;
    std::vector<bool> turnedAway(bots.size(), false);
    std::size_t refused = 0;
    bool lost = false, stopped = false, over = false, waitingShown = false;
    double last = Engine::Time::unscaledTime();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (Console::StopRequested()) {
            stopped = true;
            break;
        }
        const auto frameStart = Clock::now();
        // At most perFrame new connections begin per frame. With 10 bots and a perFrame of 4, the
        // first three frames start 4, 4 and 2.
        for (int i = 0; i < perFrame && started < bots.size(); ++i) bots[started++]->Connect(host, port);
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        const double now = Engine::Time::unscaledTime();
        // A bot without a client is skipped. The delta is taken from the previous frame's time,
        // and last moves on only after the loop, so the brains of one frame share the same step.
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (auto* client = bots[i]->client()) brains[i].Update(*client, now, static_cast<float>(now - last));
        last = now;
        for (auto& bot : bots) bot->AfterUpdate();
        // Stops at started: a bot whose Connect was never called is not connecting either, and
        // would be taken for a failed try.
        for (std::size_t i = 0; i < started; ++i) {
            // Turned away at the server's limit: told so, neither lost nor worth another try.
            if (bots[i]->disconnectReason() == "ServerFull") {
                // The reason is still set on later frames, so this flag keeps a bot from being
                // counted as refused more than once.
                if (!turnedAway[i]) {
                    turnedAway[i] = true;
                    ++refused;
                }
                continue;
            }
            if (bots[i]->connected()) seen[i] = true;
            // One dropped bot is enough to end the run, once the others have been checked for this
            // frame.
            if (seen[i] && !bots[i]->connected()) lost = true;
            if (!seen[i] && !bots[i]->connecting()) {
                // Zero means no retry is planned. A failed try noticed at 2.0 s sets 2.5; the
                // first frame at or after 2.5 clears the entry and connects again. If that fails
                // too, a new half second begins.
                if (retryAt[i] == 0.0) {
                    retryAt[i] = now + retrySeconds;
                } else if (now >= retryAt[i]) {
                    retryAt[i] = 0.0;
                    bots[i]->Connect(host, port);
                }
            }
        }
        if (lost) break;
        // The winner search walks the spawned objects of the bots' clients, so it shares the
        // once-a-second gate with the status line instead of running each frame.
        if (Clock::now() >= nextStatus) {
            // The match is over once its state names a winner: the bots leave before the server stops.
            for (std::size_t i = 0; i < bots.size() && !over; ++i)
                if (auto* client = bots[i]->client())
                    for (const auto& [id, object] : client->spawns)
                        if (auto* state = object && object->sceneObject()
                                              ? object->sceneObject()->GetComponent<Game::MatchState>()
                                              : nullptr;
                            state && !state->winner.empty()) {
                            over = true;
                            std::printf("%sthe match is over: winner %s\n", terminal ? "\r\033[K" : "",
                                        state->winner.c_str());
                            break;
                        }
            if (over) break;
            if (!waitingShown && std::none_of(seen.begin(), seen.end(), [](bool s) { return s; })) {
                std::printf("%swaiting for the server at %s:%u\n", terminal ? "\r\033[K" : "", host.c_str(), port);
                waitingShown = true;
            }
            std::size_t playing = 0, objects = 0;
            for (std::size_t i = 0; i < bots.size(); ++i) {
                playing += brains[i].player() ? 1 : 0;
                objects += bots[i]->objects();
            }
            char line[256];
            std::snprintf(line, sizeof line, "started %zu playing %zu | objects %zu | calls run %llu", started, playing,
                          objects, static_cast<unsigned long long>(Game::ArenaPlayer::callsRun.load()));
            // On a terminal the line is cleared and rewritten in place; redirected output gets a
            // new line each time. The flush is needed because the terminal form has no newline.
            std::printf(terminal ? "\r\033[K%s" : "%s\n", line);
            std::fflush(stdout);
            // Advances from the planned time, not from the current one, so small delays do not add
            // up and shift later status lines.
            nextStatus += std::chrono::seconds(1);
        }
        // Holds the loop to about 100 frames a second. A frame that took longer than 10 ms
        // continues without a wait.
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    if (terminal) std::printf("\n");
    int played = 0, heardOwn = 0, pickups = 0, points = 0;
    for (std::size_t i = 0; i < bots.size(); ++i) {
        // Null when the brain has no player. Such a bot adds nothing to the totals, and having a
        // player without walking does not count as played.
        Game::ArenaPlayer* own = brains[i].player();
        if (own && brains[i].walked() > 0.0f) ++played;
        if (own) {
            pickups += own->pickupsHeard;
            points += own->score;
            const std::string hello = "hello from arena bot " + std::to_string(i);
            for (const auto& line : own->chatHeard)
                if (line.find(hello) != std::string::npos) {
                    ++heardOwn;
                    // Stops at the first match, so a bot adds at most one to heardOwn however
                    // often its hello was heard.
                    break;
                }
        }
    }
    // Before the bots' own goodbyes below: only how the server or the network ended them counts.
    std::map<std::string, int> reasons;
    for (const auto& bot : bots)
        if (!bot->disconnectReason().empty()) ++reasons[bot->disconnectReason()];
    for (auto& bot : bots) bot->Disconnect();
    // Keeps the frame steps going for five more rounds after the disconnect calls, so that the
    // bots and the engine can process them before the summary.
    for (int i = 0; i < 5; ++i) {
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->AfterUpdate();
    }
    std::printf("summary: %d bots, %d played, %d heard their hello come back, %d pickups heard, %d points scored\n",
                count, played, heardOwn, pickups, points);
    std::printf("  disconnects:");
    if (reasons.empty()) std::printf(" none");
    for (const auto& [reason, n] : reasons) std::printf(" %s %d", reason.c_str(), n);
    std::printf("\n  sessions ended:%s; warnings %llu, errors %llu\n", log.SessionEndsText().c_str(),
                static_cast<unsigned long long>(log.warnings()), static_cast<unsigned long long>(log.errors()));
    for (const auto& line : log.kept()) std::printf("    %s\n", line.c_str());
    bots.clear();
    Engine::FrameLoop::RunFrame();
    if (lost) std::printf("  a bot lost its connection to the server\n");
    if (refused > 0) std::printf("  %zu bot(s) turned away: the server is full (ServerFull)\n", refused);
    // A match that ended with a winner can still pass, since over is not tested here, while a stop
    // request fails the run. With 10 bots, 9 that played give exit code 1.
    const bool ok = !stopped && !lost && played == count && heardOwn == count && log.errors() == 0;
    std::printf("%s\n", ok ? "every bot played the arena" : "NOT every bot played the arena");
    return ok ? 0 : 1;
}

}  // namespace Corvane::Bots
