#pragma once
// ArenaView: the arena seen from above, drawn through the immediate-mode GUI when a back end is
// attached (corvane-game --window): the floor, every player as a box with its name, every item
// as a small box with the first letter of its kind, and a score window with the time left, the
// leader and the rows the players' panel (PlayerListPanel, through the UI manager) shows, or the
// players as they are while it is not shown. It reads the server's objects (the host and the
// dedicated server know them all). ArenaGame adds it to its own object; it draws nothing
// without a GUI back end.
#include <string>
#include <vector>

#include "Platform/Behaviour.h"
#include "Platform/Math/Math.h"

namespace Game {

class ArenaView : public Engine::Behaviour {
public:
    /// Half the side of the arena in world units (the floor is drawn from -halfSize to halfSize).
    float halfSize = 8.0f;
    /// The kinds' names by item id, for the letters on the items.
    std::vector<std::pair<int, std::string>> kindNames;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnGui();
    Engine::Vector2 scroll{0.0f, 0.0f};
};

}  // namespace Game
