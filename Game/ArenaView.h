#pragma once
// ArenaView: the arena seen from above, drawn through the immediate-mode GUI when a back end is
// attached (corvane-game --window): the floor, every player as a box with its name, every item
// as a small box with the first letter of its kind, and a score window with the time left, the
// leader and the rows of the players' recycled scroll list (PlayerList). It reads the server's objects (the host and
// the dedicated server know them all). ArenaGame adds it to its own object; it draws nothing
// without a GUI back end.
#include <string>
#include <vector>

#include "Platform/Behaviour.h"
#include "Platform/Math/Math.h"

namespace Game {

class PlayerList;

class ArenaView : public Engine::Behaviour {
public:
    /// Half the side of the arena in world units (the floor is drawn from -halfSize to halfSize).
    float halfSize = 8.0f;
    /// The kinds' names by item id, for the letters on the items.
    std::vector<std::pair<int, std::string>> kindNames;
    /// The scroll list whose rows the score window shows (ArenaGame's); none: the players as they are.
    const PlayerList* list = nullptr;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnGui();
    Engine::Vector2 scroll{0.0f, 0.0f};
};

}  // namespace Game
