#pragma once
// Pool<T>: one list of spare objects of one type. The pool owns what it holds; Pop hands
// ownership to the caller, Push takes it back. The pool never resets an object.
// T may be an abstract base (states of many derived types behind one static type): such a pool
// cannot build a fresh object, so its Pop returns null when it is empty.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace Corvane::Interface {

template <class T = void>
class IPool;

/// Type-erased view of a pool (the non-generic contract, IPool<>), so that pools of many types
/// can sit in one table.
template <>
class IPool<void> {
public:
    virtual ~IPool() = default;
    [[nodiscard]] virtual std::size_t count() const = 0;
    virtual void Dispose() = 0;
};
using IPoolBase = IPool<>;

template <class T>
class IPool : public IPool<> {
public:
    virtual std::unique_ptr<T> Pop() = 0;
    virtual bool Push(std::unique_ptr<T> obj) = 0;
};

}  // namespace Corvane::Interface

namespace Corvane {

/// Whether a pool of T can build a fresh object when it has no spare one.
template <class T>
inline constexpr bool IsPoolConstructible = std::is_default_constructible_v<T> && !std::is_abstract_v<T>;

/// Spare objects in the order they were pushed; Pop takes the oldest. Linear Push/Pop on
/// purpose: pools hold few spares, and a popped object allocates nothing.
template <class T>
class Pool final : public Interface::IPool<T> {
public:
    Pool() = default;
    explicit Pool(std::unique_ptr<T> obj) { Push(std::move(obj)); }
    ~Pool() override = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    [[nodiscard]] std::size_t count() const override { return pool.size(); }

    /// The oldest spare, or a new default-constructed T when none is left (null when T cannot be
    /// built that way, e.g. an abstract base).
    std::unique_ptr<T> Pop() override {
        if (pool.empty()) {
            if constexpr (IsPoolConstructible<T>)
                return std::make_unique<T>();
            else
                return nullptr;
        }
        auto obj = std::move(pool.front());
        pool.erase(pool.begin());
        return obj;
    }

    /// Takes `obj` back. An object that is already spare is held once: the duplicate handle
    /// is released (not deleted, the pool still owns the object) and false is returned.
    bool Push(std::unique_ptr<T> obj) override {
        if (!obj) return false;
        const bool held = std::any_of(pool.begin(), pool.end(), [&](const auto& p) { return p.get() == obj.get(); });
        if (held) {
            (void)obj.release();
            return false;
        }
        pool.push_back(std::move(obj));
        return true;
    }

    /// Drops every spare object.
    void Dispose() override { pool.clear(); }

private:
    std::vector<std::unique_ptr<T>> pool;
};

}  // namespace Corvane
