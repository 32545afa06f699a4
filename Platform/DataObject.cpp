#include <corvane/platform/DataObject.h>

#include <algorithm>
#include <vector>

#include <corvane/platform/Application.h>

namespace Engine {
namespace {

struct StoreState {
    std::vector<std::unique_ptr<DataObject>> objects;
};

std::vector<std::unique_ptr<DataObject>>& Store_() {
    return detail::ProcessState<StoreState>(detail::ProcessSlot::DataObjects).objects;
}

}  // namespace

void DataObject::Store(std::unique_ptr<DataObject> object) { Store_().push_back(std::move(object)); }

void DataObject::OnDestroyRequested() {
    MarkDestroyed();
    auto& store = Store_();
    auto it = std::find_if(store.begin(), store.end(), [this](const auto& p) { return p.get() == this; });
    if (it == store.end()) return;  // owned elsewhere (a resource table): freed by its owner
    // Ownership is moved out before the erase, which would otherwise delete this object inside its
    // own method.
    auto owned = std::move(*it);
    store.erase(it);
    Bury(std::move(owned));
}

void DataObject::Clear() {
    auto store = std::move(Store_());
    Store_().clear();
    // All are marked before the first is freed, so no destructor finds another one still unmarked.
    for (auto& object : store) object->MarkDestroyed();
    store.clear();
}

}  // namespace Engine
