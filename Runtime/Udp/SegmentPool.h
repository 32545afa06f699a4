#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include <corvane/udp/Segment.h>

namespace Corvane::Udp {

// Stack of spare segments. Every segment that leaves a protocol's lists comes back here, so a
// running connection stops allocating once its pool has grown to its traffic; Trim gives the
// surplus back after a quiet period.
class SegmentPool {
public:
    explicit SegmentPool(std::size_t capacity);

    // A spare segment, or a new one when the stack is empty.
    std::unique_ptr<Segment> Pop();
    // Clears the header fields and the payload (keeping its capacity) and stacks the segment.
    void Push(std::unique_ptr<Segment> segment);

    std::size_t Count() const { return segments.size(); }
    // Keeps at most `keep` spare segments, each with at most `streamCapacity` payload capacity.
    void Trim(std::size_t keep, std::size_t streamCapacity);
    std::size_t MemoryBytes() const;

private:
    std::vector<std::unique_ptr<Segment>> segments;
};

}  // namespace Corvane::Udp
