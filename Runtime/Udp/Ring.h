#pragma once
// Ring<T>: the one first-in first-out queue of owned values (std::unique_ptr<T>) on a ring that
// grows on need and never on its own shrinks, so steady traffic allocates nothing once the ring
// has reached the largest size it needed. The UDP protocol's segment queues and the network
// runtime's batch queues are both this type. Shrink gives an empty ring's slots back; a ring of
// 0 slots holds no memory at all. Sizes are powers of two, so indexing is a mask.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Corvane::Udp {

// A fixed number of owned slots: what a vector of them offers a ring, in 16 bytes instead of 24
// (every UDP session holds four of these, most of the time empty).
template <class T>
class RingSlots {
public:
    RingSlots() = default;
    explicit RingSlots(std::size_t size)
        : slots(size != 0 ? std::make_unique<std::unique_ptr<T>[]>(size) : nullptr),
          count(static_cast<std::uint32_t>(size)) {}
    RingSlots(RingSlots&& other) noexcept : slots(std::move(other.slots)), count(other.count) { other.count = 0; }
    RingSlots& operator=(RingSlots&& other) noexcept {
        slots = std::move(other.slots);
        count = other.count;
        other.count = 0;
        return *this;
    }
    void swap(RingSlots& other) noexcept {
        std::swap(slots, other.slots);
        std::swap(count, other.count);
    }

    std::size_t size() const { return count; }
    std::size_t capacity() const { return count; }
    bool empty() const { return count == 0; }
    std::unique_ptr<T>& operator[](std::size_t index) { return slots[index]; }
    const std::unique_ptr<T>& operator[](std::size_t index) const { return slots[index]; }
    std::unique_ptr<T>* begin() { return slots.get(); }
    std::unique_ptr<T>* end() { return slots.get() + count; }
    const std::unique_ptr<T>* begin() const { return slots.get(); }
    const std::unique_ptr<T>* end() const { return slots.get() + count; }

private:
    std::unique_ptr<std::unique_ptr<T>[]> slots;
    std::uint32_t count = 0;
};

template <class T>
class Ring {
public:
    /// `capacity` slots up front (rounded up to a power of two; 0 allocates on the first push).
    explicit Ring(std::size_t capacity = 0) : slots(RoundUp(capacity)) {}

    std::size_t Count() const { return count; }
    bool Empty() const { return count == 0; }

    T& Front() { return *slots[head]; }
    const T& Front() const { return *slots[head]; }
    // index 0 is the front
    const T& At(std::size_t index) const { return *slots[(head + index) & (slots.size() - 1)]; }

    void PushBack(std::unique_ptr<T> value) {
        if (count == slots.size()) Grow();
        slots[(head + count) & (slots.size() - 1)] = std::move(value);
        ++count;
    }

    std::unique_ptr<T> PopFront() {
        std::unique_ptr<T> value = std::move(slots[head]);
        head = static_cast<std::uint32_t>((head + 1) & (slots.size() - 1));
        --count;
        return value;
    }

    // An empty ring goes back to `capacity` slots (rounded up to a power of two, 0 stays 0).
    void Shrink(std::size_t capacity) {
        const std::size_t size = RoundUp(capacity);
        if (count != 0 || slots.size() <= size) return;
        RingSlots<T>(size).swap(slots);
        head = 0;
    }

    std::size_t SlotBytes() const { return slots.capacity() * sizeof(std::unique_ptr<T>); }

private:
    static std::size_t RoundUp(std::size_t value) {
        if (value == 0) return 0;
        std::size_t size = 1;
        while (size < value) size <<= 1;
        return size;
    }

    void Grow() {
        RingSlots<T> bigger(slots.empty() ? 1 : slots.size() * 2);
        for (std::size_t i = 0; i < count; ++i) bigger[i] = std::move(slots[(head + i) & (slots.size() - 1)]);
        slots = std::move(bigger);
        head = 0;
    }

    RingSlots<T> slots;
    // 32 bits: a UDP window holds at most 65535 segments, and every session has two queues.
    std::uint32_t head = 0;
    std::uint32_t count = 0;
};

}  // namespace Corvane::Udp
