#pragma once
// PlayerListPanel: the arena's panel of players, a UI panel the UI manager loads from the
// template "Prefabs/PlayerListPanel" and keeps under its layer container. It holds the recycled
// scroll list of the players by score (cells of "Prefabs/PlayerCell" from the pool manager, only
// the visible ones alive) over a scroll view it builds under itself when created: the engine's
// templates carry plain transforms only, so the rect transform of the scrolling content cannot
// come from the template. The arena gives it the players each frame; the list is refreshed only
// when they change (a join, a leave, a score), so a reader sees a steady list between changes.
// The panel and its scroll view are scene objects owned by the scene under the canvas; the
// scroll list is owned by the panel and hands its cells back to the pool when the panel goes.
#include <memory>
#include <vector>

#include <corvane/framework/UI/UIPanel.h>
#include <corvane/framework/UI/UIScroll.h>
#include "Game/PlayerCell.h"
#include <corvane/platform/Handle.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {
class ScrollView;
}

namespace Game {

class PlayerListPanel : public Corvane::UIPanel {
public:
    static constexpr const char* CellPath = "Prefabs/PlayerCell";
    static constexpr int VisibleRows = 8;
    static constexpr int CellWidth = 260;
    static constexpr int CellHeight = 20;

    PlayerListPanel();
    ~PlayerListPanel() override;

    /// Shows `rows` (the players in list order) when they differ from the rows shown last.
    void SetPlayers(std::vector<PlayerRow> rows);
    /// The rows last given.
    [[nodiscard]] const std::vector<PlayerRow>& players() const { return rows; }
    /// The rows of the live cells, in list order.
    [[nodiscard]] std::vector<PlayerRow> Shown() const;
    /// The scroll view the cells live in.
    [[nodiscard]] Engine::ScrollView* scrollView() const { return view.get(); }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnScrolled(Engine::Vector2 position);

    Engine::Handle<Engine::ScrollView> view;
    std::unique_ptr<Corvane::UIScroll<PlayerRow, PlayerCell>> scroll;
    std::vector<PlayerRow> rows;
    bool refreshed = false;
};

}  // namespace Game
