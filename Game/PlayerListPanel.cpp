/*
 * Builds a scroll view with a rect-transform content under the panel and runs a recycled
 * one-column list of cells in it. New rows and scroll events both end in the list's OnUpdate. The
 * list exists only from OnCreate to OnDestroy; outside that span given rows are ignored and Shown
 * is empty.
 */
#include "Game/PlayerListPanel.h"

#include <utility>

#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/RectTransform.h>
#include <corvane/platform/UI/ScrollView.h>

ENGINE_TYPE("HotUpdate", Game::PlayerListPanel, Corvane::UIPanel);

namespace Game {

PlayerListPanel::PlayerListPanel() = default;
PlayerListPanel::~PlayerListPanel() = default;

void PlayerListPanel::OnCreate() {
    Corvane::UIPanel::OnCreate();
    auto* object = Engine::SceneObject::Create("Scroll", transform());
    auto* scrollView = object->AddComponent<Engine::ScrollView>();
    auto* content = dynamic_cast<Engine::RectTransform*>(
        Engine::SceneObject::CreateWith<Engine::RectTransform>("Content", scrollView->transform())->transform());
    scrollView->content = content;
    scrollView->onValueChanged.AddListener(Engine::Delegate<Engine::Vector2>(this, &PlayerListPanel::OnScrolled));
    view = scrollView;
    scroll = std::make_unique<Corvane::UIScroll<PlayerRow, PlayerCell>>();
    scroll->SetContent(content, CellPath);
    scroll->InitGrids(CellWidth, CellHeight, VisibleRows, 1);
}

void PlayerListPanel::OnDestroy() {
    Corvane::UIPanel::OnDestroy();
    scroll.reset();  // the cells go back to the pool
}

void PlayerListPanel::SetPlayers(std::vector<PlayerRow> players) {
    // The refreshed flag lets the first call through even when it brings an empty list, which
    // would otherwise equal the initial empty rows.
    if (!scroll || (refreshed && players == rows)) return;
    rows = players;
    refreshed = true;
    scroll->Refresh(std::move(players));
    (void)scroll->OnUpdate();  // runs on by itself; cells arrive as the pool hands them out
}

std::vector<PlayerRow> PlayerListPanel::Shown() const {
    std::vector<PlayerRow> shown;
    if (!scroll) return shown;
    // Slots without a cell yet are skipped, so the result can be shorter than players().
    for (const auto& [index, cell] : scroll->Cells())
        if (cell) shown.push_back(cell->item());
    return shown;
}

void PlayerListPanel::OnScrolled(Engine::Vector2) {
    if (scroll) (void)scroll->OnUpdate();
}

}  // namespace Game
