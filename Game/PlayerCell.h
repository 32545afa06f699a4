#pragma once
// PlayerCell: one row of the players' scroll list (a name and a score), the component of the
// template "Prefabs/PlayerCell" that the recycled list of PlayerListPanel takes from the pool
// manager and hands back to it. A cell belongs to the pool when it is not shown.
#include <cstdint>
#include <string>
#include <utility>

#include <corvane/framework/Entity/Entity.h>
#include <corvane/framework/Inject/IGrid.h>

namespace Game {

struct PlayerRow {
    std::string name;
    std::int32_t score = 0;
    bool operator==(const PlayerRow&) const = default;
};

class PlayerCell : public Corvane::Entity, public Corvane::Interface::IGrid<PlayerRow> {
public:
    [[nodiscard]] Engine::Transform* transform() const override { return Entity::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Entity::sceneObject(); }
    [[nodiscard]] const PlayerRow& item() const override { return row; }
    void SetItem(PlayerRow value) override { row = std::move(value); }
    void Select() override {}
    void Dispose() override { row = {}; }

private:
    PlayerRow row;
};

}  // namespace Game
