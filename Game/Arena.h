#pragma once
// Arena: the rules of the arena match, run on the server (dedicated or host). It spawns the match
// state and the items, lets a player pick an item up by walking within reach of it (the score
// grows by the item's points, everyone hears of it, a new item appears elsewhere), counts the
// time down, names the leader and, when the time is up, the winner. It shows the players' panel
// (PlayerListPanel) through the UI manager when the match starts and keeps it up to date with
// the players by score as they join and score. Positions come from the
// players' network transforms; item kinds from the table "ItemDataTable". The program that hosts
// the match owns the Arena and calls Update once a frame after the server's frame steps.
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <corvane/platform/Handle.h>
#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {
class ServerManager;
}

namespace Game {

class ArenaPlayer;
class MatchState;

struct ArenaRules {
    float halfSize = 8.0f;      // the arena is [-halfSize, halfSize] on x and z
    int items = 6;              // items lying about at any time
    float reach = 1.0f;         // how close a player must come to pick one up
    float playerSpeed = 4.0f;   // how fast a player walks; the server clamps faster moves
    std::int32_t seconds = 60;  // match length
    std::uint64_t seed = 1;     // where the items appear
    // The server sees a remote player where it was a moment ago (the position travels, then waits
    // in the snapshot buffer); the host's own player is judged as late, so it has no head start.
    double hostDelaySeconds = 0.15;
};

/// What one kind of item is worth, from a row of the table.
struct ItemKind {
    std::int32_t id = 0;
    std::string name;
    std::int32_t points = 1;
};

class Arena {
public:
    struct Figures {
        std::uint64_t pickups = 0;
        std::uint64_t itemsSpawned = 0;
        /// Remote calls through the server: chat lines received, and each client call delivered
        /// to each client that sees its player (chat and pickups; every client without
        /// interest management).
        std::uint64_t serverCalls = 0;
    };

    Arena(ArenaRules rules, std::vector<ItemKind> kinds);
    /// Spawns the match state and the first items; the clock starts at `now` (seconds).
    /// False, with a reason logged, when there is no item kind or no active server.
    bool Start(Corvane::Net::ServerManager& server, double now);
    /// Pickups, new items, the clock, the leader; the winner once the time is up.
    void Update(double now);

    [[nodiscard]] bool over() const { return finished; }
    [[nodiscard]] const std::string& winner() const { return winnerName; }
    [[nodiscard]] std::int32_t winnerScore() const { return bestScore; }
    [[nodiscard]] const Figures& figures() const { return counts; }
    [[nodiscard]] MatchState* state() const;
    /// Every player who played, best first: "Player 3 120, Player 1 95".
    [[nodiscard]] std::string StandingsText() const;

private:
    void SpawnItem();
    [[nodiscard]] std::uint64_t Listeners(const ArenaPlayer& player) const;
    /// Gives the players' panel the players by score (the earlier spawned first on a tie).
    static void ShowPlayers(const std::vector<ArenaPlayer*>& players);

    ArenaRules rules;
    std::vector<ItemKind> kinds;
    std::mt19937_64 random;
    Corvane::Net::ServerManager* server = nullptr;
    Engine::Handle<MatchState> match;
    double startTime = 0;
    bool started = false;
    bool finished = false;
    std::string winnerName;
    std::int32_t bestScore = 0;
    Figures counts;
    /// Every player's latest name and score by object id, kept after the player leaves: a player
    /// who scored and left before the end still counts for the leader and the winner.
    std::map<std::uint32_t, std::pair<std::string, std::int32_t>> standings;
    /// The host's own players' recent positions (time, place), oldest first.
    std::map<std::uint32_t, std::deque<std::pair<double, Engine::Vector3>>> hostTrail;
};

}  // namespace Game
