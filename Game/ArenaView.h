#pragma once
// ArenaView: the arena seen from above, drawn through the immediate-mode GUI when a back end is
// attached (corvane-game --window). The floor with a grid; every player as a filled circle in a
// colour of its own, with a pointer in the direction it walks, a short trail and its name placed
// where it overlaps no other name; every item as a shape and colour of its kind (by the kind's
// row in the table); a ring that flashes where an item was picked up; and a score window with
// the time left, the leader, the kinds and the rows the players' panel (PlayerListPanel, through
// the UI manager) shows, or the players as they are while it is not shown. It reads the server's
// objects (the host and the dedicated server know them all). ArenaGame adds it to its own object;
// it draws nothing without a GUI back end.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Math/Math.h>

namespace Game {

class ArenaView : public Engine::Behaviour {
public:
    /// Half the side of the arena in world units (the floor is drawn from -halfSize to halfSize).
    float halfSize = 8.0f;
    /// The kinds' names by item id, in the table's order: the order picks each kind's look.
    std::vector<std::pair<int, std::string>> kindNames;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Track {
        std::deque<Engine::Vector2> trail;  // world x/z, newest last
        Engine::Vector2 heading{0.0f, -1.0f};
        double sampledAt = -1.0;
        std::size_t color = 0;  // index into the palette
    };
    struct Flash {
        Engine::Vector2 at;  // world x/z
        int kind = 0;        // index into kindNames
        double start = 0.0;
    };
    void OnGui();
    Engine::Vector2 scroll{0.0f, 0.0f};
    std::map<std::uint32_t, Track> tracks;
    std::map<std::uint32_t, std::pair<Engine::Vector2, int>> itemsSeen;  // id → where, kind index
    std::vector<Flash> flashes;
    std::size_t nextColor = 0;
};

}  // namespace Game
