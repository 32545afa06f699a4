#pragma once
// ArenaBot: plays the arena for one client: it finds the player its client owns, walks it to the
// nearest item that no other player is nearer to (so players spread out) at a player's speed,
// and says hello in the chat once it is in the match. Used by the bot clients of the main job and by corvane-bots; the
// caller drives it once a frame with the client manager it plays for (a bot has a client manager of its own).
#include <cstdint>
#include <string>

#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {
class ClientManager;
}

namespace Game {

class ArenaPlayer;

class ArenaBot {
public:
    explicit ArenaBot(std::string greeting, float speed = 4.0f) : greeting(std::move(greeting)), speed(speed) {}

    /// One step: `now` and `deltaTime` in seconds.
    void Update(Corvane::Net::ClientManager& client, double now, float deltaTime);

    [[nodiscard]] ArenaPlayer* player() const { return own; }
    [[nodiscard]] bool greeted() const { return said; }
    /// How far the player has walked, for the check that it moves.
    [[nodiscard]] float walked() const { return distance; }

private:
    /// Sets `target`; false when the client sees no item.
    bool ChooseTarget(Corvane::Net::ClientManager& client, const Engine::Vector3& at);

    std::string greeting;
    float speed;
    ArenaPlayer* own = nullptr;
    std::uint32_t ownId = 0;
    double joinedAt = -1;
    bool said = false;
    float distance = 0;
    // The item it walks to, chosen again every `retargetSeconds`: choosing walks every object
    // the client has (and every other player for each item), which in a process of a hundred
    // bots, each with its copy of every object, cost more than everything else it does a frame.
    static constexpr double retargetSeconds = 0.1;
    double retargetAt = 0;
    bool hasTarget = false;
    Engine::Vector3 target;
};

}  // namespace Game
