#pragma once
// SceneObjectPool: the spare scene objects of one template. Scene objects belong to their scene,
// so the pool holds handles, not owners: a parked object destroyed from outside simply comes out
// of Pop as a dead handle. First pushed, first popped; an object is held at most once.
#include <algorithm>
#include <deque>

#include <corvane/framework/BaseKit/Pool.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

class SceneObjectPool final : public Interface::IPool<> {
public:
    explicit SceneObjectPool(Engine::SceneObject* first) { Push(first); }

    [[nodiscard]] std::size_t count() const override { return spare.size(); }
    /// The oldest spare (possibly destroyed meanwhile), or an empty handle when none is left.
    Engine::Handle<Engine::SceneObject> Pop() {
        if (spare.empty()) return {};
        auto object = spare.front();
        spare.pop_front();
        return object;
    }
    /// False (and nothing changes) for null or an object already held.
    bool Push(Engine::SceneObject* object) {
        if (!object) return false;
        // Live spares only: a destroyed spare's memory may already hold this new object.
        if (std::any_of(spare.begin(), spare.end(), [&](const auto& h) { return h.get() == object; })) return false;
        spare.emplace_back(object);
        return true;
    }
    /// Forgets every spare; the objects themselves stay where they are.
    void Dispose() override { spare.clear(); }

private:
    std::deque<Engine::Handle<Engine::SceneObject>> spare;
};

}  // namespace Corvane
