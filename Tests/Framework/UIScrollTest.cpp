// The recycled scroll list over real pools: cell templates written into the test's streaming
// folder and handed out by the pool manager.
#include <gtest/gtest.h>

#include <numeric>

#include <corvane/framework/CoreKit/PoolManager.h>
#include <corvane/framework/Inject/IGrid.h>
#include <corvane/framework/UI/UIScroll.h>
#include <corvane/platform/UI/RectTransform.h>
#include <corvane/platform/UI/ScrollView.h>
#include "Tests/Framework/SampleContent.h"
#include "Tests/Framework/TestBundles.h"

namespace Game {

// A cell that remembers the item it was given. The value -1 stands for no item: it is the starting
// value and Dispose restores it, and since Items() begins at 0, a disposed cell can't match an
// index by accident.
class ItemCell : public Corvane::Entity, public Corvane::Interface::IGrid<int> {
public:
    // The Entity:: qualification matters here and below: an unqualified call would reach this
    // override again and recurse without end.
    [[nodiscard]] Engine::Transform* transform() const override { return Entity::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Entity::sceneObject(); }
    [[nodiscard]] const int& item() const override { return shown; }
    void SetItem(int value) override {
        shown = value;
        ++sets;
    }
    void Select() override {}
    void Dispose() override { shown = -1; }
    int shown = -1;
    int sets = 0;
};

}  // namespace Game

ENGINE_TYPE("Assembly-CSharp", Game::ItemCell, Corvane::Entity);

namespace {

using Scroll = Corvane::UIScroll<int, Game::ItemCell>;
constexpr const char* CELL = "Prefabs/ItemCell";

class UIScrollTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        using Engine::AssetKind;
        // PlainCell lists no components, so a cell made from it has no Game::ItemCell;
        // EmptyListsAndCellsWithoutTheirComponent depends on that.
        TestBundles::Write(
            streaming / "Linux",
            {{"prefabs",
              {{"ItemCell", AssetKind::Template,
                TestBundles::Bytes(R"({"name": "ItemCell", "components": [{"type": "Game.ItemCell"}]})")},
               {"PlainCell", AssetKind::Template, TestBundles::Bytes(R"({"name": "PlainCell"})")}}}});
        pool = Corvane::GlobalManager::Pool();
        view = Engine::SceneObject::Create("List")->AddComponent<Engine::ScrollView>();
        // transform() returns the base type, while the tests read sizeDelta and anchoredPosition
        // from the RectTransform, hence the cast.
        content = dynamic_cast<Engine::RectTransform*>(
            Engine::SceneObject::CreateWith<Engine::RectTransform>("Content", view->transform())->transform());
        view->content = content;
    }

    // Each item equals its index, so a test can tell whether a cell shows the right item by
    // comparing item() with the cell's key. Items(4) gives 0, 1, 2, 3.
    static std::vector<int> Items(int count) {
        std::vector<int> items(static_cast<std::size_t>(count));
        std::iota(items.begin(), items.end(), 0);
        return items;
    }
    /// Scrolls to `y` and runs OnUpdate to its end.
    void ScrollTo(Scroll& scroll, float y) {
        view->ScrollTo(y);
        auto task = scroll.OnUpdate();
        Run(task);
    }
    /// Scene objects of the cell template, wherever they are (under the content or parked).
    int CellObjects(const std::string& name = CELL) const {
        // Objects are matched by the template path, which serves both as the object's name under
        // the content and as the pool's key.
        int n = 0;
        for (auto* transform : content->children()) n += transform->sceneObject()->name() == name;
        return n + static_cast<int>(pool->SpareCount(name));
    }

    Corvane::Core::PoolManager* pool = nullptr;
    Engine::ScrollView* view = nullptr;
    Engine::RectTransform* content = nullptr;
};

TEST_F(UIScrollTest, WindowLayoutAndContentSizeOfASmallList) {
    Scroll scroll;
    scroll.SetContent(content, CELL);
    // The arguments are cell width, cell height, visible rows and columns. One row beyond the
    // visible ones is kept, so the window holds up to (4 + 1) * 2 = 10 cells.
    scroll.InitGrids(100, 50, 4, 2);
    scroll.Refresh(Items(10));
    // Ten items in two columns fill five rows: 5 * 50 + 1 = 251.
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 251.0f);
    EXPECT_FLOAT_EQ(content->sizeDelta.x, 0.0f);
    ScrollTo(scroll, 0);
    // This is a copy of the map, so it has to be taken again after each scroll.
    auto cells = scroll.Cells();
    ASSERT_EQ(cells.size(), 10u);
    for (const auto& [index, cell] : cells) {
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->item(), index);
        EXPECT_EQ(cell->transform()->parent(), content);
        EXPECT_EQ(cell->transform()->localScale(), Engine::Vector3(1.0f));
    }
    // Cell 3 of two columns: second column, second row, positioned by its centre.
    EXPECT_EQ(cells[3]->transform()->localPosition(), Engine::Vector3(150.0f, -75.0f, 0.0f));

    ScrollTo(scroll, 60);
    // 60 / 50 makes row 1 the first, so the window starts at index 2. Its ten places would reach
    // index 11, but the list ends at 9; items 0 and 1 have gone back to the pool.
    EXPECT_EQ(scroll.oldMinIndex(), 2);
    EXPECT_EQ(scroll.oldMaxIndex(), 9);
    cells = scroll.Cells();
    EXPECT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells.count(0), 0u);
    EXPECT_EQ(pool->SpareCount(CELL), 2u);
}

TEST_F(UIScrollTest, TenThousandItemsTopToBottomAndBackStayWithinTheWindow) {
    constexpr int rows = 5;
    constexpr int columns = 3;
    constexpr int height = 40;
    constexpr std::size_t bound = (rows + 1) * columns;
    Scroll scroll;
    scroll.SetContent(content, CELL);
    scroll.InitGrids(60, height, rows, columns);
    scroll.Refresh(Items(10000));
    // The furthest offset is 3334 * 40 + 1 - 200 = 133161. Row 3329 is then the first, and the
    // window is cut short at item 9999.
    const float bottom = content->sizeDelta.y - rows * height;
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 3334.0f * height + 1.0f);

    // A failed ASSERT leaves only this lambda, not the test, so the scrolling loops go on and may
    // report further offsets.
    auto check = [&](float y) {
        const auto cells = scroll.Cells();
        ASSERT_LE(cells.size(), bound) << "at y " << y;
        ASSERT_EQ(cells.size(), scroll.EntryCount());
        // At y 111 the first row is 2, so the window may hold indices 6 to 23.
        const int first = static_cast<int>(y / height) * columns;
        for (const auto& [index, cell] : cells) {
            ASSERT_GE(index, first) << "at y " << y;
            ASSERT_LE(index, first + static_cast<int>(bound) - 1) << "at y " << y;
            ASSERT_EQ(cell->item(), index);
            // Positions are cell centres, with y running downwards as negative. Index 7 is column
            // 1, row 2: x = 30 + 60 = 90, y = -80 - 20 = -100.
            const Engine::Vector3 expected(60.0f * 0.5f + 60.0f * static_cast<float>(index % columns),
                                           -static_cast<float>(height) * static_cast<float>(index / columns) - 20.0f,
                                           0.0f);
            ASSERT_EQ(cell->transform()->localPosition(), expected);
        }
        // Every cell object is either on screen or parked in the pool.
        ASSERT_LE(CellObjects(), static_cast<int>(bound) + 1);
    };
    float y = 0;
    // A step of 37 is shorter than a row, so the window moves by at most one row at a time. The
    // way back uses 41, which moves it by one or two.
    for (; y < bottom; y += 37.0f) {
        ScrollTo(scroll, y);
        check(y);
    }
    ScrollTo(scroll, bottom);
    check(bottom);
    EXPECT_EQ(scroll.Cells().rbegin()->first, 9999);
    for (y = bottom; y > 0; y -= 41.0f) {
        ScrollTo(scroll, y);
        check(y);
    }
    ScrollTo(scroll, 0);
    check(0);
    EXPECT_EQ(scroll.Cells().begin()->first, 0);
    EXPECT_EQ(Count(Engine::LogLevel::Error), 0);
    EXPECT_EQ(Count(Engine::LogLevel::Exception), 0);
}

TEST_F(UIScrollTest, RefreshWhileFetchingReturnsTheArrivingCells) {
    Scroll scroll;
    scroll.SetContent(content, CELL);
    scroll.InitGrids(100, 50, 2, 1);
    scroll.Refresh(Items(10));
    view->ScrollTo(0);
    auto task = scroll.OnUpdate();  // the template loads asynchronously: the first fetch waits
    // The rest of the test needs the update to be suspended here; a fetch that finished at once
    // would leave nothing for Refresh to interrupt.
    ASSERT_FALSE(task.IsCompleted());
    EXPECT_EQ(scroll.EntryCount(), 1u);  // a placeholder
    scroll.Refresh(Items(4));
    EXPECT_EQ(scroll.EntryCount(), 0u);
    Run(task);
    // The cell that arrives finds its entry gone and is parked instead of shown. Only one is spare
    // because the interrupted update fetches no more of its window.
    EXPECT_EQ(scroll.Cells().size(), 0u);
    EXPECT_EQ(pool->SpareCount(CELL), 1u);

    ScrollTo(scroll, 0);
    EXPECT_EQ(scroll.Cells().size(), 3u);  // rows 0 … 2
    EXPECT_EQ(scroll.Cells().at(0)->item(), 0);
}

TEST_F(UIScrollTest, OverlappingUpdatesLeaveOnlyTheLatestWindow) {
    Scroll scroll;
    scroll.SetContent(content, CELL);
    scroll.InitGrids(100, 50, 2, 1);
    scroll.Refresh(Items(100));
    view->ScrollTo(0);
    auto first = scroll.OnUpdate();  // waits for the template
    // Offset 2000 is row 40, so the second update wants items 40 to 42 while the first is still
    // waiting to fill 0 to 2.
    view->ScrollTo(50 * 40);
    auto second = scroll.OnUpdate();
    Run(first);
    Run(second);
    auto third = scroll.OnUpdate();  // the same window: fills in what is missing
    Run(third);
    const auto cells = scroll.Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.begin()->first, 40);
    EXPECT_EQ(scroll.EntryCount(), 3u);
    EXPECT_EQ(CellObjects(), static_cast<int>(content->children().size() + pool->SpareCount(CELL)));
    // The reverse check: each object under the content must belong to a cell the list still knows.
    for (auto* child : content->children()) {
        bool shown = false;
        for (const auto& [index, cell] : cells) shown |= cell->transform() == child;
        EXPECT_TRUE(shown) << "a cell outside the window stayed under the content";
    }
}

TEST_F(UIScrollTest, EmptyListsAndCellsWithoutTheirComponent) {
    Scroll empty;
    empty.SetContent(content, CELL);
    empty.InitGrids(100, 50, 4, 2);
    empty.Refresh({});
    ScrollTo(empty, 0);
    // With no items the last index is count - 1 = -1, and the content height is just the extra 1.
    EXPECT_EQ(empty.oldMaxIndex(), -1);
    EXPECT_EQ(empty.EntryCount(), 0u);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 1.0f);

    // Cells without a TGrid are still recycled when they leave the window.
    Scroll plain;
    plain.SetContent(content, "Prefabs/PlainCell");
    plain.InitGrids(100, 50, 1, 1);
    plain.Refresh(Items(10));
    ScrollTo(plain, 0);
    EXPECT_EQ(plain.EntryCount(), 2u);
    // The entry exists but its cell is null, so at() succeeds; code walking Cells() must expect
    // null values.
    EXPECT_EQ(plain.Cells().at(0), nullptr);
    // 400 / 50 is row 8, so items 8 and 9 replace 0 and 1 with no overlap between the two windows.
    ScrollTo(plain, 400);
    EXPECT_EQ(plain.EntryCount(), 2u);
    EXPECT_EQ(plain.Cells().count(8), 1u);
    // The two that left came back out of the pool for the two that entered: no new objects.
    EXPECT_EQ(CellObjects("Prefabs/PlainCell"), 2);
    EXPECT_EQ(content->children().size(), 2u);
}

TEST_F(UIScrollTest, ShorterListWhileScrolledToTheEndAndTheListGoingAway) {
    // Held by pointer so that the list can be destroyed before the test ends, while the content
    // and the pool live on.
    auto scroll = std::make_unique<Scroll>();
    scroll->SetContent(content, CELL);
    scroll->InitGrids(100, 50, 3, 1);
    scroll->Refresh(Items(50));
    // Offset 2350 makes row 47 the first, leaving only items 47 to 49 in the window.
    ScrollTo(*scroll, 50 * 50 - 150);
    EXPECT_EQ(scroll->Cells().rbegin()->first, 49);
    scroll->Refresh(Items(5));
    // Five rows are far shorter than the old offset, so Refresh has to return the content to the
    // top. The update below relies on this, as it runs without a scroll first.
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0.0f);
    auto task = scroll->OnUpdate();
    Run(task);
    auto cells = scroll->Cells();
    ASSERT_EQ(cells.size(), 4u);
    for (const auto& [index, cell] : cells) EXPECT_EQ(cell->item(), index);
    EXPECT_EQ(content->children().size(), 4u);

    scroll.reset();  // the panel goes: its cells go back to the pool
    EXPECT_EQ(content->children().size(), 0u);
    EXPECT_EQ(static_cast<int>(pool->SpareCount(CELL)), CellObjects());
}

}  // namespace
