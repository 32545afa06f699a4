#pragma once
// BotPlayer: the player object of a bot, the network manager's player template when the server
// plays with bots. Its network transform is client-driven: the owning bot moves it on a seeded
// path (a circle of its own near the origin, or, with a world size, a walk from one random point
// of the square world to the next), and twice a second it calls the server RPC Ping, which the
// server echoes to every client with the client RPC Echo. The counters and the walk's settings
// are process-wide, for the status lines and the benchmark.
#include <atomic>
#include <cstdint>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {
class SceneObject;
}

namespace Corvane::Bots {

class BotPlayer : public Net::NetworkBehaviour, public Interface::IStartServer {
public:
    CORVANE_NETWORK_BEHAVIOUR(BotPlayer, "Corvane.Bots.BotPlayer")
    CORVANE_SYNC_VAR(std::int32_t, pings, 0)  // server → clients: how many pings it answered
    CORVANE_SERVER_RPC(Ping, std::int32_t)
    CORVANE_CLIENT_RPC(Echo, std::int32_t)

    /// The template name.
    static constexpr const char* AssetId = "BotPlayer";
    /// Registers the template and returns the model object the network manager's `player`
    /// names it with (inactive; the scene owns it).
    static Engine::SceneObject* RegisterTemplate();
    /// Registers the template only (what a client needs to spawn players).
    static void Register();

    /// The path's seed; set by the owning bot.
    std::uint64_t seed = 1;

    /// Side of the square world (centred on the origin) the players of this process walk
    /// across, metres; 0: each circles near the origin. Set before the bots play.
    static inline double worldSize = 0;
    /// Walking speed across the world, metres per second.
    static inline double walkSpeed = 4;

    /// Calls made and received in this process since start.
    static inline std::atomic<std::uint64_t> pingsSent{0};
    static inline std::atomic<std::uint64_t> pingsReceived{0};
    static inline std::atomic<std::uint64_t> echoesReceived{0};

    /// On a server with a world size, a new player starts at a random point of the world (from
    /// its id) rather than all at the origin, where every newcomer would see every other one
    /// until the owners' first moves arrive.
    void OnStartServer() override;

protected:
    void Update() override;

private:
    // One step of the walk across the world.
    Engine::Vector3 Walk(double now);
    // A random point of the world from the walk's own seeded stream.
    Engine::Vector3 RandomPoint();

    double nextPing = 0;
    std::int32_t sequence = 0;
    bool walking = false;
    std::uint64_t walkSeed = 0;
    double lastWalk = 0;
    std::uint64_t walkState = 0;
    Engine::Vector3 position{0.0f};
    Engine::Vector3 target{0.0f};
};

}  // namespace Corvane::Bots
