// The players' panel on its own: loaded by the UI manager from the game's real templates, its
// scroll list following the scroll view, refreshed only when the players change.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "Game/PlayerListPanel.h"
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/UI/ScrollView.h>
#include "Tests/Framework/FrameworkFixture.h"
#include "Tests/Game/GameContent.h"
#include "Tests/Platform/TempFolder.h"

namespace {

using Game::PlayerRow;

class PlayerListPanelTest : public FrameworkTest {
protected:
    void SetUp() override {
        boot = false;
        FrameworkTest::SetUp();
        GameContent::WriteTemplates(folder.path / "streaming" / "Linux", {"PlayerListPanel", "PlayerCell"});
        Engine::Application::SetStreamingFolder((folder.path / "streaming").string());
        Engine::Application::SetPersistentFolder((folder.path / "persistent").string());
        manager = Corvane::FrameworkBoot::Boot();
        Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
        ui = Corvane::GlobalManager::UI();
    }

    /// Runs frames until `done` holds (the loads finish on worker threads); generous bound.
    template <class F>
    bool RunUntil(F done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            Engine::FrameLoop::Step(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static std::vector<PlayerRow> Players(int count, int bonus = 0) {
        std::vector<PlayerRow> rows;
        for (int i = 0; i < count; ++i) rows.push_back({"Player " + std::to_string(i), 100 - i + (i == 0 ? bonus : 0)});
        return rows;
    }
    static std::vector<PlayerRow> Slice(const std::vector<PlayerRow>& rows, int first, int last) {
        return {rows.begin() + first, rows.begin() + last + 1};
    }

    TempFolder folder{"corvane-panel"};
    Corvane::Core::UIManager* ui = nullptr;
};

TEST_F(PlayerListPanelTest, LoadsThroughTheUIManagerAndScrollsItsRecycledList) {
    ASSERT_NE(ui, nullptr);
    ui->Show<Game::PlayerListPanel>();
    ASSERT_TRUE(RunUntil([&] { return ui->Get<Game::PlayerListPanel>() != nullptr; }));
    auto* panel = ui->Get<Game::PlayerListPanel>();
    EXPECT_TRUE(ui->IsActive<Game::PlayerListPanel>());
    EXPECT_EQ(panel->layer(), Corvane::UILayer::Normal);
    EXPECT_EQ(panel->transform()->parent(), ui->Get(Corvane::UILayer::Normal));
    ASSERT_NE(panel->scrollView(), nullptr);

    // 20 players, 8 rows of 20 units visible: the window covers rows 0..8, only those exist.
    const std::vector<PlayerRow> players = Players(20);
    panel->SetPlayers(players);
    ASSERT_TRUE(RunUntil([&] { return panel->Shown().size() == 9; }));
    EXPECT_EQ(panel->Shown(), Slice(players, 0, 8));

    // Scrolled by 45 units: rows 2..10 (the cells of rows 0 and 1 go back to the pool).
    panel->scrollView()->ScrollTo(45.0f);
    ASSERT_TRUE(RunUntil([&] { return panel->Shown() == Slice(players, 2, 10); }));

    // The same players again change nothing: the list keeps its place.
    panel->SetPlayers(players);
    for (int frame = 0; frame < 20; ++frame) Engine::FrameLoop::Step(0.01);
    EXPECT_EQ(panel->scrollView()->content->anchoredPosition.y, 45.0f);
    EXPECT_EQ(panel->Shown(), Slice(players, 2, 10));

    // A score changed: the new list from the top.
    const std::vector<PlayerRow> scored = Players(20, 5);
    panel->SetPlayers(scored);
    EXPECT_EQ(panel->scrollView()->content->anchoredPosition.y, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return panel->Shown() == Slice(scored, 0, 8); }));
    EXPECT_EQ(panel->players(), scored);
}

}  // namespace
