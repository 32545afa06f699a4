#pragma once
// IPanel: the contract of a UI panel: an entity with a layer and a state that can be shown and
// hidden.
#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/framework/BaseKit/UILayer.h>
#include <corvane/framework/BaseKit/UIState.h>

namespace Corvane::Interface {

class IPanel : public IEntity {
public:
    [[nodiscard]] virtual UILayer layer() const = 0;
    [[nodiscard]] virtual UIState state() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

}  // namespace Corvane::Interface
