#pragma once
// ArenaGame: the arena's game manager, the component of the "Prefabs/GameManager" template the
// boot instantiates once the game library is loaded. Once told to play (its field `play`, set
// by the program that booted it, e.g. from its command line), it hosts a match on the network
// manager the boot made: a host with the local player (or, `dedicated`, a server only), the
// arena's rules with the item kinds of the table "ItemDataTable", and `bots` bot clients over
// real UDP on loopback, each a client manager of its own that an ArenaBot plays; the arena shows
// the players' panel through the UI manager, hidden again when the match stops. It prints a
// status line once a second and a summary at the end, and leaves its figures in its fields
// (`state` "finished" and `clean` when the match ran clean), where the program reads them.
// Everything it creates lives on its own scene object or in the scene; it stops the server and
// its bots when the match ends or when it is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Game {

class Arena;
class ArenaBot;
struct ArenaBotClient;

class ArenaGame : public Corvane::Entity {
public:
    static void Reflect(Engine::TypeBuilder<ArenaGame>& type) {
        type.Field("play", &ArenaGame::play)
            .Field("bots", &ArenaGame::bots)
            .Field("seconds", &ArenaGame::seconds)
            .Field("dedicated", &ArenaGame::dedicated)
            .Field("port", &ArenaGame::port)
            .Field("bind", &ArenaGame::bind)
            .Field("viewRadius", &ArenaGame::viewRadius)
            .Field("connections", &ArenaGame::connections)
            .Field("stop", &ArenaGame::stop)
            .Field("statusLine", &ArenaGame::statusLine)
            .Field("state", &ArenaGame::state)
            .Field("clean", &ArenaGame::clean)
            .Field("players", &ArenaGame::players)
            .Field("objects", &ArenaGame::objects)
            .Field("rpcsPerSecond", &ArenaGame::rpcsPerSecond)
            .Field("roundTripMs", &ArenaGame::roundTripMs)
            .Field("bytesPerSecond", &ArenaGame::bytesPerSecond)
            .Field("errors", &ArenaGame::errors)
            .Field("chatDelivered", &ArenaGame::chatDelivered)
            .Field("winner", &ArenaGame::winner)
            .Field("winnerScore", &ArenaGame::winnerScore)
            .Field("listed", &ArenaGame::listed)
            .Field("standings", &ArenaGame::standings)
            .Field("problems", &ArenaGame::problems);
    }
    ArenaGame();
    ~ArenaGame() override;

    // Set before play.
    bool play = false;
    std::int32_t bots = 4;
    std::int32_t seconds = 20;
    bool dedicated = false;
    std::int32_t port = 0;  // 0: a free one
    // The address the server listens on; empty: every address (a server players reach from
    // elsewhere). The match's own bots connect over loopback either way.
    std::string bind = "127.0.0.1";
    // Above 0: interest management, each player sees what is within this radius of it (the match
    // state is seen by everyone); 0: everyone sees everything.
    double viewRadius = 0;
    // Most clients the server holds at once (the network manager's `connection`, the match's own
    // bots and a host's local player included); one more is told the server is full.
    std::int32_t connections = 100;
    // Set while running (the program was told to stop): the match ends now, every player is told
    // goodbye, and `state` becomes "stopped".
    bool stop = false;
    bool statusLine = true;
    // Results: "waiting", "running", "finished", "stopped", "failed".
    std::string state = "waiting";
    bool clean = false;
    std::int32_t players = 0;
    std::int32_t objects = 0;
    double rpcsPerSecond = 0;
    double roundTripMs = 0;
    double bytesPerSecond = 0;
    std::int32_t errors = 0;
    bool chatDelivered = false;
    std::string winner;
    std::int32_t winnerScore = 0;
    std::int32_t listed = 0;  // rows the players' scroll list showed at the end
    std::string standings;    // "Player 3 120, Player 1 95, ...": every player who played, by score
    std::vector<std::string> problems;

protected:
    void OnCreate() override;
    void Update() override;
    void LateStep() override;
    void OnDestroy() override;

private:
    bool Begin();
    void Finish();
    void Status(double now);
    void Stop();

    std::unique_ptr<Arena> arena;
    std::unique_ptr<ArenaBot> local;  // plays the host's local player (headless)
    std::vector<std::unique_ptr<ArenaBotClient>> clients;
    int logToken = 0;
    double startTime = 0;
    double lastFrame = 0;
    double overAt = -1;
    double nextStatus = 0;
    std::uint64_t callsAtStatus = 0;
    std::uint64_t bytesAtStatus = 0;
    double lastStatusTime = 0;
    std::uint64_t callsAtStart = 0;
    std::uint64_t bytesAtStart = 0;
};

}  // namespace Game
