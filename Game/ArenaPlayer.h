#pragma once
// ArenaPlayer: one player of the arena, the network manager's player template. Its object moves
// through a client-driven network transform (the owner steers, the server takes the position
// and passes it on); the server keeps its name and score (sync vars), hears its chat lines
// (server RPC Say) and passes each to every client (client RPC Chat), and tells every client of
// each pickup (client RPC Picked, which plays the pickup sound where audio runs). Each copy
// keeps what it heard, so a program can check that every client got every line.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <corvane/net/session/ConnectionBudget.h>
#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>

namespace Engine {
class SceneObject;
}

namespace Game {

class ArenaPlayer : public Corvane::Net::NetworkBehaviour, public Corvane::Interface::IStartServer {
public:
    CORVANE_NETWORK_BEHAVIOUR(ArenaPlayer, "Game.ArenaPlayer")
    CORVANE_SYNC_VAR(std::string, playerName)  // server → clients
    CORVANE_SYNC_VAR(std::int32_t, score, 0)   // server → clients
    CORVANE_SERVER_RPC(Say, std::string)                   // owner → server: a chat line
    CORVANE_CLIENT_RPC(Chat, std::string, std::string)     // server → everyone: who, what
    CORVANE_CLIENT_RPC(Picked, std::int32_t, std::string)  // server → everyone: item id, name

    /// The template name.
    static constexpr const char* AssetId = "ArenaPlayer";
    /// The sound played where a pickup is heard.
    static constexpr const char* PickupSound = "Click";
    /// Registers the template (every process that spawns players needs it).
    static void Register();
    /// Registers it and returns the model object the network manager's `player` names it with.
    static Engine::SceneObject* RegisterTemplate();

    /// The server names each new player.
    void OnStartServer() override;

    /// Chat lines this copy heard ("name: text"), and the pickups.
    std::vector<std::string> chatHeard;
    std::int32_t pickupsHeard = 0;

private:
    Corvane::Net::TokenBucket chatBudget;

public:
    /// How far from the middle players start (the arena sets it from its floor, server side).
    static inline float startRadius = 2.5f;
    /// Whether pickups play their sound here; a process without the content (a bot swarm) turns it off.
    static inline bool playSounds = true;
    /// Chat lines a player may say per second (two seconds' worth may come at once); the
    /// server drops the rest, since each line goes to everyone.
    static inline float chatLinesPerSecond = 2.0f;
    /// Lines dropped on this copy for being over that rate.
    std::uint64_t chatDropped = 0;
    /// Remote calls run in this process since start (for the status line).
    static inline std::atomic<std::uint64_t> callsRun{0};
    /// Chat lines the server received from this player since the last call (the arena counts
    /// the server's calls).
    std::uint64_t TakeChatReceived() { return std::exchange(chatReceived, 0); }

private:
    std::uint64_t chatReceived = 0;
};

}  // namespace Game
