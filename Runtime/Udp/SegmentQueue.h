#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <corvane/udp/Ring.h>
#include <corvane/udp/Segment.h>

namespace Corvane::Udp {

using SegmentSlots = RingSlots<Segment>;

// The protocol's queues of owned segments (Ring), which also count their segments' memory.
class SegmentQueue : public Ring<Segment> {
public:
    explicit SegmentQueue(std::size_t capacity = 16) : Ring<Segment>(capacity) {}

    std::size_t SegmentBytes() const {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < Count(); ++i) bytes += At(i).MemoryBytes();
        return bytes;
    }
};

}  // namespace Corvane::Udp
