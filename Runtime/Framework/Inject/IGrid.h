#pragma once
// IGrid<TItem>: a cell that shows one item: an entity that can be given an item, selected, and
// cleared by disposing it.
#include <corvane/framework/BaseKit/IEntity.h>

namespace Corvane::Interface {

template <class TItem>
class IGrid : public IEntity {
public:
    [[nodiscard]] virtual const TItem& item() const = 0;
    virtual void SetItem(TItem item) = 0;
    virtual void Select() = 0;
    /// Clears the cell.
    virtual void Dispose() = 0;
};

}  // namespace Corvane::Interface
