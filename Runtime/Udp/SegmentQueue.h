#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <corvane/udp/Segment.h>

namespace Corvane::Udp {

// A fixed number of owned segment slots: what a vector of them offers the rings and queues, in
// 16 bytes instead of 24 (every session holds four of these, most of the time empty).
class SegmentSlots {
public:
    SegmentSlots() = default;
    explicit SegmentSlots(std::size_t size)
        : slots(size != 0 ? std::make_unique<std::unique_ptr<Segment>[]>(size) : nullptr),
          count(static_cast<std::uint32_t>(size)) {}
    SegmentSlots(SegmentSlots&& other) noexcept : slots(std::move(other.slots)), count(other.count) { other.count = 0; }
    SegmentSlots& operator=(SegmentSlots&& other) noexcept {
        slots = std::move(other.slots);
        count = other.count;
        other.count = 0;
        return *this;
    }
    void swap(SegmentSlots& other) noexcept {
        std::swap(slots, other.slots);
        std::swap(count, other.count);
    }

    std::size_t size() const { return count; }
    std::size_t capacity() const { return count; }
    bool empty() const { return count == 0; }
    std::unique_ptr<Segment>& operator[](std::size_t index) { return slots[index]; }
    const std::unique_ptr<Segment>& operator[](std::size_t index) const { return slots[index]; }
    std::unique_ptr<Segment>* begin() { return slots.get(); }
    std::unique_ptr<Segment>* end() { return slots.get() + count; }
    const std::unique_ptr<Segment>* begin() const { return slots.get(); }
    const std::unique_ptr<Segment>* end() const { return slots.get() + count; }

private:
    std::unique_ptr<std::unique_ptr<Segment>[]> slots;
    std::uint32_t count = 0;
};

// FIFO of owned segments on a ring that grows on need: no allocation once it has reached the
// largest size the connection needed (Shrink gives an empty ring's slots back; a ring of 0 slots
// holds no memory at all).
class SegmentQueue {
public:
    explicit SegmentQueue(std::size_t capacity = 16) : slots(RoundUp(capacity)) {}

    std::size_t Count() const { return count; }
    bool Empty() const { return count == 0; }

    Segment& Front() { return *slots[head]; }
    const Segment& Front() const { return *slots[head]; }
    // index 0 is the front
    const Segment& At(std::size_t index) const { return *slots[(head + index) & (slots.size() - 1)]; }

    void PushBack(std::unique_ptr<Segment> segment) {
        if (count == slots.size()) Grow();
        slots[(head + count) & (slots.size() - 1)] = std::move(segment);
        ++count;
    }

    std::unique_ptr<Segment> PopFront() {
        std::unique_ptr<Segment> segment = std::move(slots[head]);
        head = static_cast<std::uint32_t>((head + 1) & (slots.size() - 1));
        --count;
        return segment;
    }

    // An empty queue goes back to `capacity` slots (rounded up to a power of two, 0 stays 0).
    void Shrink(std::size_t capacity) {
        const std::size_t size = RoundUp(capacity);
        if (count != 0 || slots.size() <= size) return;
        SegmentSlots(size).swap(slots);
        head = 0;
    }

    std::size_t SlotBytes() const { return slots.capacity() * sizeof(std::unique_ptr<Segment>); }
    std::size_t SegmentBytes() const {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) bytes += At(i).MemoryBytes();
        return bytes;
    }

private:
    static std::size_t RoundUp(std::size_t value) {
        if (value == 0) return 0;
        std::size_t size = 1;
        while (size < value) size <<= 1;
        return size;
    }

    void Grow() {
        SegmentSlots bigger(slots.empty() ? 1 : slots.size() * 2);
        for (std::size_t i = 0; i < count; ++i) bigger[i] = std::move(slots[(head + i) & (slots.size() - 1)]);
        slots = std::move(bigger);
        head = 0;
    }

    SegmentSlots slots;
    // 32 bits: a window holds at most 65535 segments, and every session has two queues.
    std::uint32_t head = 0;
    std::uint32_t count = 0;
};

}  // namespace Corvane::Udp
