#include "Game/PlayerCell.h"

#include "Platform/Reflection/Reflection.h"
#include "Platform/SceneObject.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollView.h"

ENGINE_TYPE("HotUpdate", Game::PlayerCell, Corvane::Entity);

namespace Game {

PlayerList::PlayerList() : scroll(std::make_unique<Corvane::UIScroll<PlayerRow, PlayerCell>>()) {
    auto* object = Engine::SceneObject::Create("PlayerList");
    object->SurviveSceneChanges();
    auto* scrollView = object->AddComponent<Engine::ScrollView>();
    auto* content = dynamic_cast<Engine::RectTransform*>(
        Engine::SceneObject::CreateWith<Engine::RectTransform>("Content", scrollView->transform())->transform());
    scrollView->content = content;
    view = scrollView;
    scroll->SetContent(content, CellPath);
    scroll->InitGrids(260, 20, VisibleRows, 1);
}

PlayerList::~PlayerList() {
    scroll.reset();  // the cells go back to the pool
    if (auto* scrollView = view.get()) Engine::Object::Destroy(scrollView->sceneObject());
}

void PlayerList::Refresh(std::vector<PlayerRow> rows) {
    scroll->Refresh(std::move(rows));
    (void)scroll->OnUpdate();
}

std::vector<PlayerRow> PlayerList::Shown() const {
    std::vector<PlayerRow> rows;
    for (const auto& [index, cell] : scroll->Cells())
        if (cell) rows.push_back(cell->item());
    return rows;
}

}  // namespace Game
