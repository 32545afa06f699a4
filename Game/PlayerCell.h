#pragma once
// PlayerCell: one row of the players' scroll list (a name and a score), the component of the
// template "Prefabs/PlayerCell" that the recycled list takes from the pool manager. PlayerList:
// that list: a scroll view built in code, a UIScroll over it with only the visible cells alive,
// refreshed with the players by score. ArenaGame owns one on the host and the dedicated server;
// ArenaView draws the rows it shows.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Framework/Entity/Entity.h"
#include "Framework/Inject/IGrid.h"
#include "Framework/UI/UIScroll.h"
#include "Platform/Handle.h"

namespace Engine {
class ScrollView;
}

namespace Game {

struct PlayerRow {
    std::string name;
    std::int32_t score = 0;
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

class PlayerList {
public:
    static constexpr const char* CellPath = "Prefabs/PlayerCell";
    static constexpr int VisibleRows = 8;

    PlayerList();
    ~PlayerList();
    PlayerList(const PlayerList&) = delete;
    PlayerList& operator=(const PlayerList&) = delete;

    /// Shows `rows` from the top.
    void Refresh(std::vector<PlayerRow> rows);
    /// The rows of the live cells, in list order.
    [[nodiscard]] std::vector<PlayerRow> Shown() const;

private:
    Engine::Handle<Engine::ScrollView> view;
    std::unique_ptr<Corvane::UIScroll<PlayerRow, PlayerCell>> scroll;
};

}  // namespace Game
