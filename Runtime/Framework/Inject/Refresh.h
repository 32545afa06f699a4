#pragma once
// Refresh: fills a row of grid cells from a list: cell i shows items[i] when there is one (and
// it is not null); the other cells are cleared. Empty cell slots are skipped.
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>

namespace Corvane {

namespace Detail {
template <class T>
bool IsNullItem(const T& item) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        return item == nullptr;
    } else if constexpr (requires { item == nullptr; }) {
        return item == nullptr;
    } else if constexpr (requires { item.has_value(); }) {
        return !item.has_value();
    } else {
        return false;
    }
}
}  // namespace Detail

/// `grids`: a sequence of cell pointers (IGrid<TItem>* or derived; null slots skipped);
/// `items`: a sequence of TItem.
template <class Grids, class Items>
void Refresh(const Grids& grids, const Items& items) {
    std::size_t i = 0;
    for (auto* grid : grids) {
        if (grid) {
            if (i < std::size(items) && !Detail::IsNullItem(items[i])) {
                grid->SetItem(items[i]);
            } else {
                grid->Dispose();
            }
        }
        ++i;
    }
}

}  // namespace Corvane
