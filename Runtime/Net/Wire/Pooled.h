#pragma once
// Pooled<T>: the owner of an object taken from the stream pool. It gives the object back when
// it goes out of scope (or on Dispose), so a popped writer or reader cannot leak from the pool.
// T provides `static void Push(std::unique_ptr<T>)`.
#include <memory>
#include <utility>

namespace Corvane::Net {

template <class T>
class Pooled {
public:
    Pooled() = default;
    explicit Pooled(std::unique_ptr<T> obj) : held(std::move(obj)) {}
    Pooled(Pooled&&) noexcept = default;
    Pooled& operator=(Pooled&& other) noexcept {
        if (this != &other) {
            Dispose();
            held = std::move(other.held);
        }
        return *this;
    }
    Pooled(const Pooled&) = delete;
    Pooled& operator=(const Pooled&) = delete;
    ~Pooled() { Dispose(); }

    /// Returns the object to the pool now; the handle is empty afterwards.
    void Dispose() {
        if (held) T::Push(std::move(held));
    }
    /// Hands ownership to the caller, who then returns it with T::Push.
    std::unique_ptr<T> Release() { return std::move(held); }

    T* get() const { return held.get(); }
    T* operator->() const { return held.get(); }
    T& operator*() const { return *held; }
    explicit operator bool() const { return static_cast<bool>(held); }

private:
    std::unique_ptr<T> held;
};

}  // namespace Corvane::Net
