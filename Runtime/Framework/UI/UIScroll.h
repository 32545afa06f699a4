#pragma once
// UIScroll<TItem, TGrid>: a recycled vertical scroll list. A list of items is laid out in a grid
// of fixed-size cells inside a scrolling content rectangle, but only the cells that fall inside
// the visible window (widened to whole rows) exist: they are taken from the pool manager by a
// template path and pushed back when they leave the window, so the number of live cells is
// bounded by (visible rows + 1) × columns whatever the item count. Each cell carries a TGrid
// component (an IGrid<TItem>) that is given its item.
// A plain object owned by its panel, which calls OnUpdate after every scroll movement and after
// Refresh. Fetches from the pool are asynchronous and several OnUpdate calls may overlap: an
// index has a placeholder entry while its fetch is in flight, so it is fetched at most once at a
// time, and a fetch that arrives for an index that left the window (or after Refresh, or after the
// list itself is gone) goes straight back to the pool. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/PoolManager.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/UI/RectTransform.h>

namespace Corvane {

template <class TItem, class TGrid>
class UIScroll {
public:
    UIScroll() : state(std::make_shared<State>()) {}
    UIScroll(const UIScroll&) = delete;
    UIScroll& operator=(const UIScroll&) = delete;
    /// Cells that exist go back to the pool; fetches still in flight return theirs on arrival.
    ~UIScroll() {
        state->alive = false;
        PushAll(*state);
    }

    /// The scrolling content (cells become its children) and the cells' template path.
    void SetContent(Engine::RectTransform* content, std::string path) {
        state->content = content;
        state->path = std::move(path);
    }
    /// Cell size, visible rows and cells per row; `row` is kept as the window height (rows × height).
    void InitGrids(int width, int height, int row, int column) {
        state->width = static_cast<float>(width);
        state->height = static_cast<float>(height);
        state->row = row * height;
        state->column = column;
    }

    /// Shows a new list from the top: every cell goes back to the pool, the content scrolls to
    /// the top and is sized for the rows the items need (plus one unit).
    void Refresh(std::vector<TItem> items) {
        State& s = *state;
        PushAll(s);
        ++s.generation;
        s.items = std::move(items);
        s.hasItems = true;
        if (auto* content = s.content.get()) {
            content->anchoredPosition = Engine::Vector2(0.0f, 0.0f);
            const int rows =
                s.column > 0
                    ? static_cast<int>(std::ceil(static_cast<double>(s.items.size()) / static_cast<double>(s.column)))
                    : 0;
            content->sizeDelta = Engine::Vector2(0.0f, static_cast<float>(rows) * s.height + 1.0f);
        }
    }

    /// Recomputes the window and drops and fetches cells to match (asynchronous; keep the task
    /// to await it, or drop it and it runs on by itself).
    Engine::Task<void> OnUpdate() { return Update(state); }

    /// The live cells by item index (placeholders of fetches in flight not included).
    [[nodiscard]] std::map<int, TGrid*> Cells() const {
        std::map<int, TGrid*> cells;
        for (const auto& [index, entry] : state->grids)
            if (entry.object) cells[index] = entry.grid.get();
        return cells;
    }
    /// Entries, placeholders included.
    [[nodiscard]] std::size_t EntryCount() const { return state->grids.size(); }
    [[nodiscard]] int oldMinIndex() const { return state->oldMinIndex; }
    [[nodiscard]] int oldMaxIndex() const { return state->oldMaxIndex; }

private:
    struct Entry {
        /// The cell's scene object; empty while its fetch is in flight (a placeholder).
        Engine::Handle<Engine::SceneObject> object;
        /// Its TGrid component, none when the template has none.
        Engine::Handle<TGrid> grid;
        /// Which fetch this placeholder waits for.
        std::uint64_t ticket = 0;
    };
    // Everything lives here so that a fetch in flight can outlive the list that started it.
    struct State {
        std::map<int, Entry> grids;
        Engine::Handle<Engine::RectTransform> content;
        std::vector<TItem> items;
        bool hasItems = false;
        int oldMinIndex = -1;
        int oldMaxIndex = -1;
        int row = 0;
        int column = 0;
        float width = 0.0f;
        float height = 0.0f;
        std::string path;
        std::uint64_t generation = 0;
        std::uint64_t nextTicket = 0;
        bool alive = true;
    };

    static void Push(Engine::SceneObject* object) {
        if (!object) return;
        if (auto* pool = GlobalManager::Pool())
            pool->Push(object);
        else
            Engine::Object::Destroy(object);  // no pool to return to any more
    }
    static void PushAll(State& s) {
        for (auto& [index, entry] : s.grids) Push(entry.object.get());
        s.grids.clear();
    }
    static void Drop(State& s, int index) {
        const auto it = s.grids.find(index);
        if (it == s.grids.end()) return;
        Push(it->second.object.get());
        s.grids.erase(it);
    }

    static Engine::Task<void> Update(std::shared_ptr<State> state) {
        State& s = *state;
        if (!s.hasItems || s.column < 1 || s.height <= 0.0f) co_return;
        auto* content = s.content.get();
        if (!content) co_return;
        const float fixHeight = s.height;
        const float y = content->anchoredPosition.y;
        const int count = static_cast<int>(s.items.size());
        const int minIndex = std::max(0, static_cast<int>(std::trunc(y / fixHeight)) * s.column);
        const int maxIndex = std::min(
            (static_cast<int>(std::trunc((y + static_cast<float>(s.row)) / fixHeight)) + 1) * s.column - 1, count - 1);
        if (minIndex != s.oldMinIndex || maxIndex != s.oldMaxIndex) {
            for (int i = s.oldMinIndex; i < minIndex && i <= s.oldMaxIndex; ++i) Drop(s, i);
            for (int i = std::max(maxIndex + 1, s.oldMinIndex); i <= s.oldMaxIndex; ++i) Drop(s, i);
        }
        s.oldMinIndex = minIndex;
        s.oldMaxIndex = maxIndex;

        const std::uint64_t generation = s.generation;
        for (int index = minIndex; index <= maxIndex; ++index) {
            // A later call moved the window (or Refresh ran) while this one waited: indices it
            // no longer covers are not filled, or they would never be recycled.
            if (!s.alive || s.generation != generation || index < s.oldMinIndex || index > s.oldMaxIndex) co_return;
            if (s.grids.count(index)) continue;
            const std::uint64_t ticket = ++s.nextTicket;
            s.grids[index].ticket = ticket;
            auto* pool = GlobalManager::Pool();
            if (!pool) co_return;
            Engine::SceneObject* object = co_await pool->Pop(s.path);
            if (!object) co_return;
            if (!s.alive) {
                Push(object);
                co_return;
            }
            Engine::Transform* transform = object->transform();
            if (auto* parent = s.content.get()) transform->SetParent(parent, true);
            transform->SetLocalScale(Engine::Vector3(1.0f));
            const int column = index % s.column;
            const int line = index / s.column;
            transform->SetLocalPosition(Engine::Vector3(s.width * 0.5f + s.width * static_cast<float>(column),
                                                        -fixHeight * static_cast<float>(line) - s.height * 0.5f, 0.0f));
            TGrid* grid = object->GetComponent<TGrid>();
            if (grid && index < static_cast<int>(s.items.size()))
                grid->SetItem(s.items[static_cast<std::size_t>(index)]);
            const auto it = s.grids.find(index);
            if (it == s.grids.end() || it->second.ticket != ticket) {
                Push(object);  // the window moved away or Refresh ran while it was fetched
                continue;
            }
            it->second.object = object;
            it->second.grid = grid;
        }
    }

    std::shared_ptr<State> state;
};

}  // namespace Corvane
