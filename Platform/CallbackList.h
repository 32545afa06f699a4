#pragma once
// CallbackList: a multicast event. The entries live in an immutable list that is replaced as a
// whole by compare-and-swap, so adding and removing are atomic from any thread without a lock,
// and a run in progress keeps calling the list it started with: an entry added during a run is
// first called in the next run, one removed during a run is still called in this one.
// Entries run in the order they were added; the same delegate may be added several times and
// runs as often; Remove takes out the most recently added equal entry. The list owns copies of
// its delegates.
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <corvane/platform/Delegate.h>

namespace Engine {

template <class... Args>
class CallbackList {
public:
    using DelegateType = Delegate<Args...>;
    using List = std::vector<DelegateType>;

    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    void Add(DelegateType callback) {
        auto current = entries.load();
        for (;;) {
            auto next = std::make_shared<List>(current ? *current : List{});
            next->push_back(callback);
            std::shared_ptr<const List> replacement = std::move(next);
            if (entries.compare_exchange_weak(current, replacement)) return;
        }
    }

    /// Removes the most recently added entry equal to `callback`; false when there is none.
    bool Remove(const DelegateType& callback) {
        auto current = entries.load();
        for (;;) {
            if (!current) return false;
            std::size_t index = current->size();
            while (index > 0 && !((*current)[index - 1] == callback)) --index;
            if (index == 0) return false;
            std::shared_ptr<const List> replacement;
            if (current->size() > 1) {
                auto next = std::make_shared<List>(*current);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(index - 1));
                replacement = std::move(next);
            }
            if (entries.compare_exchange_weak(current, replacement)) return true;
        }
    }

    void Clear() { entries.store(nullptr); }

    /// Replaces every entry with this one callback.
    void Set(DelegateType callback) { entries.store(std::make_shared<const List>(List{std::move(callback)})); }

    CallbackList& operator+=(DelegateType callback) {
        Add(std::move(callback));
        return *this;
    }
    CallbackList& operator-=(const DelegateType& callback) {
        Remove(callback);
        return *this;
    }

    [[nodiscard]] bool empty() const {
        auto current = entries.load();
        return !current || current->empty();
    }
    [[nodiscard]] std::size_t count() const {
        auto current = entries.load();
        return current ? current->size() : 0;
    }
    [[nodiscard]] bool Contains(const DelegateType& callback) const {
        auto current = entries.load();
        if (!current) return false;
        for (const auto& entry : *current)
            if (entry == callback) return true;
        return false;
    }

    /// The list as it is now; later changes do not affect it.
    [[nodiscard]] std::shared_ptr<const List> Snapshot() const { return entries.load(); }

    /// Calls every entry of the current list in order. An exception from an entry ends the run
    /// and reaches the caller; the remaining entries are skipped for this run only.
    void Invoke(Args... args) const {
        auto current = entries.load();
        if (!current) return;
        for (const auto& entry : *current) entry(args...);
    }
    void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

private:
    std::atomic<std::shared_ptr<const List>> entries;
};

}  // namespace Engine
