#pragma once
// Pool<T>: one list of spare objects of one type. The pool owns what it holds; Pop hands
// ownership to the caller, Push takes it back. The pool never resets an object.
// T may be an abstract base (states of many derived types behind one static type): such a pool
// cannot build a fresh object, so its Pop returns null when it is empty.
#include <cstddef>
#include <cstdint>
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

/// Spare objects in the order they were pushed; Pop takes the oldest. Both operations are O(1):
/// the spares sit in a ring, and a small open-addressing set of their addresses answers "is it
/// already spare?" without a scan. Neither allocates once the pool has grown to its working size.
template <class T>
class Pool final : public Interface::IPool<T> {
public:
    Pool() = default;
    explicit Pool(std::unique_ptr<T> obj) { Push(std::move(obj)); }
    ~Pool() override = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    [[nodiscard]] std::size_t count() const override { return size; }

    /// The oldest spare, or a new default-constructed T when none is left (null when T cannot be
    /// built that way, e.g. an abstract base).
    std::unique_ptr<T> Pop() override {
        if (size == 0) {
            if constexpr (IsPoolConstructible<T>)
                return std::make_unique<T>();
            else
                return nullptr;
        }
        auto obj = std::move(ring[head]);
        head = (head + 1) & (ring.size() - 1);
        --size;
        Forget(obj.get());
        return obj;
    }

    /// Takes `obj` back. An object that is already spare is held once: the duplicate handle
    /// is released (not deleted, the pool still owns the object) and false is returned.
    bool Push(std::unique_ptr<T> obj) override {
        if (!obj) return false;
        if (Holds(obj.get())) {
            (void)obj.release();
            return false;
        }
        if (size == ring.size()) Grow();
        Remember(obj.get());
        ring[(head + size) & (ring.size() - 1)] = std::move(obj);
        ++size;
        return true;
    }

    /// Drops every spare object.
    void Dispose() override {
        ring.clear();
        slots.clear();
        head = size = 0;
    }

private:
    // Fibonacci hashing of the address; the low bits of a heap pointer are mostly alignment.
    [[nodiscard]] std::size_t Home(const T* obj) const {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
    }

    [[nodiscard]] bool Holds(const T* obj) const {
        if (slots.empty()) return false;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = Home(obj); slots[i]; i = (i + 1) & mask)
            if (slots[i] == obj) return true;
        return false;
    }

    void Remember(const T* obj) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = Home(obj);
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = obj;
    }

    // Linear-probing removal with backward shift, so that no tombstones pile up.
    void Forget(const T* obj) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = Home(obj);
        while (slots[i] != obj) i = (i + 1) & mask;
        for (std::size_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
            const std::size_t home = Home(slots[j]);
            // Move slots[j] into the hole at i unless its home lies cyclically in (i, j].
            if (((j - home) & mask) >= ((j - i) & mask)) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = nullptr;
    }

    // Doubles the ring (spares keep their order) and rebuilds the set at twice the ring's size.
    void Grow() {
        const std::size_t capacity = ring.empty() ? 4 : ring.size() * 2;
        std::vector<std::unique_ptr<T>> next(capacity);
        for (std::size_t i = 0; i < size; ++i) next[i] = std::move(ring[(head + i) & (ring.size() - 1)]);
        ring = std::move(next);
        head = 0;
        slots.assign(capacity * 2, nullptr);
        for (std::size_t i = 0; i < size; ++i) Remember(ring[i].get());
    }

    std::vector<std::unique_ptr<T>> ring;  // capacity a power of two; spares from `head` on
    std::size_t head = 0;
    std::size_t size = 0;
    std::vector<const T*> slots;  // addresses of the spares; at most half full
};

}  // namespace Corvane
